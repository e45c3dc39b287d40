// Provider API keys in the keychain (the Secret Service): one item per provider under
// the service "app.velto.ai-provider", the account being the normalised provider id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto::ai_models {

inline constexpr const char* kProviderKeyService = "app.velto.ai-provider";

// Trimmed and ASCII lower-cased; CommandError "Provider ID cannot be empty.".
std::string normalize_secret_provider_id(std::string_view provider_id);
// Stores the trimmed key ("API key cannot be empty.", "Failed to store AI provider key: {}").
void save_provider_api_key(std::string_view provider_id, std::string_view api_key);
// Deletes the key; a key that was never stored is no error ("Failed to delete AI provider key: {}").
void delete_provider_api_key(std::string_view provider_id);

namespace keychain {
// The key stored under `account` exactly as given, trimmed; nothing when there is none
// or it is blank. CommandError "Failed to read AI provider key: {}" or
// "Stored AI provider key is not valid UTF-8: {}".
std::optional<std::string> load(const std::string& account);
}  // namespace keychain

}  // namespace velto::ai_models
