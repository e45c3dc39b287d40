/*
 * Keeps secrets under a service and account pair, either in the desktop's Secret Service through
 * libsecret or in a map in memory. secret_store() creates the libsecret backend on first use and
 * hands out the same one until set_secret_store replaces it. Libsecret failures pass through
 * raise, which turns a GError into a SecretStoreError. The in-memory store holds its own mutex in
 * every operation and can be told to fail the next one.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>

namespace velto::platform {
namespace {

// One schema for every Velto secret: the service names the kind of item
// ("app.velto.identity", a provider's key service), the account the item itself.
const SecretSchema* velto_schema() {
  // With SECRET_SCHEMA_NONE libsecret matches the schema name as well as the attributes, so
  // renaming "com.velto.Secret" or an attribute would leave stored items unfound. The null name
  // ends the attribute list.
  static const SecretSchema schema = {
      "com.velto.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes ownership of the error. The message and the domain must be read before g_error_free, and a
// null error still gives a generic text.
[[noreturn]] void raise(GError* error) {
  std::string text = error && error->message ? error->message : "unknown Secret Service failure";
  // Errors from D-Bus, GIO or starting a process are taken to mean that the service could not be
  // reached; errors from other domains keep their own text without the prefix.
  const bool unreachable =
      error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                (error->domain == G_SPAWN_ERROR));
  if (error) g_error_free(error);
  if (unreachable) text = "no Secret Service is available (" + text + ")";
  throw SecretStoreError(text);
}

class LibsecretStore : public SecretStore {
 public:
  void store(const std::string& service, const std::string& account, std::string_view secret,
             const std::string& label) override {
    GError* error = nullptr;
    // The explicit length keeps zero bytes inside the secret. The value is released before raise,
    // which throws and would otherwise leak it.
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
    // The default collection, replacing an item with the same attributes in place.
    const gboolean ok = secret_password_store_binary_sync(
        velto_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error,
        "service", service.c_str(), "account", account.c_str(), nullptr);
    secret_value_unref(value);
    if (!ok) raise(error);
  }

  std::optional<std::string> load(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        velto_schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    // A null value means either a failure or no such item, so the error has to be tested first.
    if (error) raise(error);
    if (!value) return std::nullopt;
    gsize size = 0;
    const gchar* bytes = secret_value_get(value, &size);
    // Built from pointer and size so that zero bytes survive, and copied before the unref because
    // the bytes belong to the value.
    std::string out(bytes, size);
    secret_value_unref(value);
    return out;
  }

  bool remove(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(
        velto_schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    // The call returns false both on failure and when nothing matched; only the error tells them
    // apart.
    if (error) raise(error);
    return removed;
  }
};

// Guards the pointer g_store, not the work of the store behind it.
std::mutex g_store_mu;
std::shared_ptr<SecretStore> g_store;

}  // namespace

std::shared_ptr<SecretStore> make_libsecret_store() { return std::make_shared<LibsecretStore>(); }

void MemorySecretStore::store(const std::string& service, const std::string& account,
                              std::string_view secret, const std::string& label) {
  std::lock_guard lock(mu_);
  // The injected failure comes before items_ is touched, so an existing secret stays as it was.
  if (fail_store_) {
    std::string t = std::move(*fail_store_);
    // Moving the text out leaves the optional engaged; without the reset every later store would
    // fail too.
    fail_store_.reset();
    throw SecretStoreError(t);
  }
  items_[{service, account}] = Item{std::string(secret), label};
}

std::optional<std::string> MemorySecretStore::load(const std::string& service, const std::string& account) {
  std::lock_guard lock(mu_);
  if (fail_load_) {
    std::string t = std::move(*fail_load_);
    fail_load_.reset();
    throw SecretStoreError(t);
  }
  auto it = items_.find({service, account});
  if (it == items_.end()) return std::nullopt;
  return it->second.secret;
}

bool MemorySecretStore::remove(const std::string& service, const std::string& account) {
  std::lock_guard lock(mu_);
  if (fail_remove_) {
    std::string t = std::move(*fail_remove_);
    fail_remove_.reset();
    throw SecretStoreError(t);
  }
  return items_.erase({service, account}) > 0;
}

void MemorySecretStore::fail_next_store(std::string text) {
  std::lock_guard lock(mu_);
  // Stays pending until the next store; a second call before that replaces the text.
  fail_store_ = std::move(text);
}
void MemorySecretStore::fail_next_load(std::string text) {
  std::lock_guard lock(mu_);
  fail_load_ = std::move(text);
}
void MemorySecretStore::fail_next_remove(std::string text) {
  std::lock_guard lock(mu_);
  fail_remove_ = std::move(text);
}
std::size_t MemorySecretStore::size() const {
  std::lock_guard lock(mu_);
  return items_.size();
}
std::optional<std::string> MemorySecretStore::label_of(const std::string& service,
                                                       const std::string& account) const {
  std::lock_guard lock(mu_);
  auto it = items_.find({service, account});
  if (it == items_.end()) return std::nullopt;
  return it->second.label;
}

std::shared_ptr<SecretStore> secret_store() {
  std::lock_guard lock(g_store_mu);
  if (!g_store) g_store = make_libsecret_store();
  // Returns a shared copy, so a caller can go on using its store after set_secret_store has
  // swapped in another.
  return g_store;
}

void set_secret_store(std::shared_ptr<SecretStore> store) {
  std::lock_guard lock(g_store_mu);
  // A null pointer here makes the next secret_store() call build a new libsecret store.
  g_store = std::move(store);
}

}  // namespace velto::platform
