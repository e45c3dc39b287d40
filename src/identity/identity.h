// The user's Ed25519 identity: the key pair, its address, signing, and the strict
// verification of anyone's signatures.
//
// Two address forms exist. `address()` (64 hex characters, the whole SHA-256 of the raw
// public key) names the identity everywhere on this machine: the keychain account, the
// vault envelope, profile note and public profile, the registry. `relay_address()` (16
// hex characters, the first 8 bytes of the same digest, so always the first 16
// characters of `address()`) is the form the relay and mission peers use.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/crypto.h"

namespace velto::identity {

using crypto::VerifyOutcome;
using PublicKeyBytes = std::array<unsigned char, 32>;
using SignatureBytes = std::array<unsigned char, 64>;

class Identity {
 public:
  // Builds the identity of a 32-byte seed (throws std::invalid_argument on another size).
  static Identity from_seed(std::string_view seed);
  // A fresh identity from the system's secure random source.
  static Identity generate();

  Identity(Identity&& other) noexcept;
  Identity& operator=(Identity&& other) noexcept;
  Identity(const Identity&) = delete;
  Identity& operator=(const Identity&) = delete;
  ~Identity();  // wipes the seed

  // The local address: 64 lower-case hex characters of SHA-256(public key bytes).
  std::string address() const;
  // The relay address: the first 8 bytes of that digest, 16 lower-case hex characters.
  std::string relay_address() const;
  // The 32 raw public-key bytes.
  const std::string& public_key_bytes() const { return public_key_; }
  // The public key as 64 lower-case hex characters.
  std::string public_key_hex() const;
  // Deterministic pure Ed25519 signature (64 bytes) of the exact message bytes.
  std::string sign(std::string_view message) const;
  // The signature as 128 lower-case hex characters.
  std::string sign_hex(std::string_view message) const;
  // The secret seed, only for storing it in the keychain.
  const std::string& seed_for_storage() const { return seed_; }

 private:
  Identity() = default;
  std::string seed_, public_key_;
};

// The local address (64 hex) of any 32-byte public key.
std::string address_of(std::string_view public_key_bytes);
// The relay address (16 hex) of any 32-byte public key.
std::string relay_address_of(std::string_view public_key_bytes);

// Strict verification of a signature made by anyone.
VerifyOutcome verify(const PublicKeyBytes& public_key, std::string_view message,
                     const SignatureBytes& signature);

}  // namespace velto::identity
