// The keychain: secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet)
// through libsecret, never in a clear-text file. Items are named by a service and an
// account. Tests swap in the in-memory store.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velto::platform {

// A keychain operation failed; `what()` is the backend's own text (for a missing
// Secret Service it says that no Secret Service answered).
struct SecretStoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Creates the item, or replaces the secret of the existing item in place (one step:
  // there is no moment without an item). Throws SecretStoreError.
  virtual void store(const std::string& service, const std::string& account,
                     std::string_view secret, const std::string& label) = 0;
  // The secret bytes, or nothing when no item exists. Throws SecretStoreError.
  virtual std::optional<std::string> load(const std::string& service, const std::string& account) = 0;
  // Deletes the item; false when there was none. Throws SecretStoreError.
  virtual bool remove(const std::string& service, const std::string& account) = 0;
};

// The Secret Service over libsecret (D-Bus session bus).
std::shared_ptr<SecretStore> make_libsecret_store();

// Process memory only; for tests. Failures can be injected per operation.
class MemorySecretStore : public SecretStore {
 public:
  void store(const std::string& service, const std::string& account, std::string_view secret,
             const std::string& label) override;
  std::optional<std::string> load(const std::string& service, const std::string& account) override;
  bool remove(const std::string& service, const std::string& account) override;

  // The next store / load / remove throws SecretStoreError with this text (once each).
  void fail_next_store(std::string text);
  void fail_next_load(std::string text);
  void fail_next_remove(std::string text);
  std::size_t size() const;
  std::optional<std::string> label_of(const std::string& service, const std::string& account) const;

 private:
  struct Item {
    std::string secret, label;
  };
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Item> items_;
  std::optional<std::string> fail_store_, fail_load_, fail_remove_;
};

// The process-wide store: the libsecret one unless replaced.
std::shared_ptr<SecretStore> secret_store();
// Replaces the process-wide store (tests); an empty pointer restores the default.
void set_secret_store(std::shared_ptr<SecretStore> store);

}  // namespace velto::platform
