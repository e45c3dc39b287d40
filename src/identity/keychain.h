// The identity's seed in the keychain: one item per identity, service
// "app.velto.identity", account = the identity's 64-hex address, data = the 32 raw seed
// bytes. Nothing else ever holds the seed outside process memory.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "identity/identity.h"
#include "platform/secret_store.h"

namespace velto::identity::keychain {

inline constexpr const char* kService = "app.velto.identity";

// "keychain backend error: {}" (Backend) or "stored keychain entry is corrupted".
struct KeychainError : std::runtime_error {
  enum class Kind { Backend, Corrupted };
  KeychainError(Kind kind, const std::string& detail);
  Kind kind;
};

// A new identity whose seed is stored under its address; on failure the key is wiped.
Identity generate_and_store(platform::SecretStore& store);
// The identity stored under `address` (exact text), nothing when there is no item.
// An item that is not 32 bytes, or whose key does not have that address, is Corrupted
// and left as it is. A successful load re-stores the item in place (a failure of that
// is only logged).
std::optional<Identity> load(platform::SecretStore& store, const std::string& address);
// Creates or updates in place the item of `account` with `data`.
void set_protected_generic_password(platform::SecretStore& store, const std::string& account,
                                    std::string_view data);

}  // namespace velto::identity::keychain
