#include "identity/identity.h"

#include <stdexcept>

#include "core/encoding.h"

namespace velto::identity {

Identity Identity::from_seed(std::string_view seed) {
  if (seed.size() != crypto::kEd25519SeedSize) throw std::invalid_argument("an identity seed is 32 bytes");
  Identity id;
  id.seed_.assign(seed.data(), seed.size());
  id.public_key_ = crypto::ed25519_public_key(id.seed_);
  return id;
}

Identity Identity::generate() {
  std::string seed = crypto::random_bytes(crypto::kEd25519SeedSize);
  Identity id = from_seed(seed);
  crypto::wipe(seed);
  return id;
}

Identity::Identity(Identity&& other) noexcept
    : seed_(std::move(other.seed_)), public_key_(std::move(other.public_key_)) {
  crypto::wipe(other.seed_);
}

Identity& Identity::operator=(Identity&& other) noexcept {
  if (this != &other) {
    crypto::wipe(seed_);
    seed_ = std::move(other.seed_);
    public_key_ = std::move(other.public_key_);
    crypto::wipe(other.seed_);
  }
  return *this;
}

Identity::~Identity() { crypto::wipe(seed_); }

std::string Identity::address() const { return address_of(public_key_); }
std::string Identity::relay_address() const { return relay_address_of(public_key_); }
std::string Identity::public_key_hex() const { return encoding::hex(public_key_); }
std::string Identity::sign(std::string_view message) const { return crypto::ed25519_sign(seed_, message); }
std::string Identity::sign_hex(std::string_view message) const { return encoding::hex(sign(message)); }

std::string address_of(std::string_view public_key_bytes) { return crypto::sha256_hex(public_key_bytes); }

std::string relay_address_of(std::string_view public_key_bytes) {
  return address_of(public_key_bytes).substr(0, 16);
}

VerifyOutcome verify(const PublicKeyBytes& public_key, std::string_view message,
                     const SignatureBytes& signature) {
  return crypto::ed25519_verify(
      std::string_view(reinterpret_cast<const char*>(public_key.data()), public_key.size()), message,
      std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
}

}  // namespace velto::identity
