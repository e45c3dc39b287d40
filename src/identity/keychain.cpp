#include "identity/keychain.h"

#include "core/log.h"

namespace velto::identity::keychain {
namespace {

std::string message_of(KeychainError::Kind kind, const std::string& detail) {
  if (kind == KeychainError::Kind::Corrupted) return "stored keychain entry is corrupted";
  return "keychain backend error: " + detail;
}

}  // namespace

KeychainError::KeychainError(Kind k, const std::string& detail)
    : std::runtime_error(message_of(k, detail)), kind(k) {}

void set_protected_generic_password(platform::SecretStore& store, const std::string& account,
                                    std::string_view data) {
  try {
    // The store replaces an existing item's secret in place: the old seed stays stored
    // until the new one is, so no failure can leave the account without its key.
    store.store(kService, account, data, "Velto identity " + account);
  } catch (const platform::SecretStoreError& e) {
    throw KeychainError(KeychainError::Kind::Backend, e.what());
  }
}

Identity generate_and_store(platform::SecretStore& store) {
  Identity id = Identity::generate();  // wiped by its destructor if storing throws
  set_protected_generic_password(store, id.address(), id.seed_for_storage());
  return id;
}

std::optional<Identity> load(platform::SecretStore& store, const std::string& address) {
  std::optional<std::string> data;
  try {
    data = store.load(kService, address);
  } catch (const platform::SecretStoreError& e) {
    throw KeychainError(KeychainError::Kind::Backend, e.what());
  }
  if (!data) return std::nullopt;
  if (data->size() != crypto::kEd25519SeedSize) {
    crypto::wipe(*data);
    throw KeychainError(KeychainError::Kind::Corrupted, "");
  }
  Identity id = Identity::from_seed(*data);
  crypto::wipe(*data);
  // A seed filed under another address would sign as someone else.
  if (id.address() != address) throw KeychainError(KeychainError::Kind::Corrupted, "");
  try {
    set_protected_generic_password(store, address, id.seed_for_storage());
  } catch (const KeychainError& e) {
    log::warn("velto_lib::identity::keychain", "failed to refresh identity Keychain ACL for {}: {}", address,
              e.what());
  }
  return id;
}

}  // namespace velto::identity::keychain
