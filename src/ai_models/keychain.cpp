/*
 * Saving, deleting and reading a key all go through the current secret store under one service
 * name. Saving and deleting normalise the provider id first; load takes the account as given, so
 * "LOCAL" misses a key saved under "local". A SecretStoreError is rethrown as a CommandError that
 * names the step that failed.
 */
#include "ai_models/keychain.h"

#include <fmt/format.h>

#include "core/error.h"
#include "core/text.h"
#include "platform/secret_store.h"

namespace velto::ai_models {

std::string normalize_secret_provider_id(std::string_view provider_id) {
  auto id = text::trim(provider_id);
  if (id.empty()) throw CommandError("Provider ID cannot be empty.");
  return text::ascii_lower(id);
}

// Both checks run before the store is touched, the id first, so a blank id together with a blank
// key reports the id.
void save_provider_api_key(std::string_view provider_id, std::string_view api_key) {
  auto account = normalize_secret_provider_id(provider_id);
  auto key = text::trim(api_key);
  if (key.empty()) throw CommandError("API key cannot be empty.");
  try {
    platform::secret_store()->store(kProviderKeyService, account, key, fmt::format("Velto AI provider key ({})", account));
  } catch (const platform::SecretStoreError& e) {
    throw CommandError(fmt::format("Failed to store AI provider key: {}", e.what()));
  }
}

void delete_provider_api_key(std::string_view provider_id) {
  auto account = normalize_secret_provider_id(provider_id);
  try {
    platform::secret_store()->remove(kProviderKeyService, account);
  } catch (const platform::SecretStoreError& e) {
    throw CommandError(fmt::format("Failed to delete AI provider key: {}", e.what()));
  }
}

namespace keychain {
std::optional<std::string> load(const std::string& account) {
  std::optional<std::string> data;
  try {
    data = platform::secret_store()->load(kProviderKeyService, account);
  } catch (const platform::SecretStoreError& e) {
    throw CommandError(fmt::format("Failed to read AI provider key: {}", e.what()));
  }
  if (!data) return std::nullopt;
  // Checked before trimming: bytes that are not UTF-8 raise an error instead of counting as a
  // missing key.
  if (!text::is_valid_utf8(*data))
    throw CommandError("Stored AI provider key is not valid UTF-8: invalid utf-8 sequence");
  auto key = text::trim(*data);
  if (key.empty()) return std::nullopt;
  return key;
}
}  // namespace keychain

}  // namespace velto::ai_models
