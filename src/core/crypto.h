// The one crypto wrapper (libsodium; OpenSSL for point decoding and AES-GCM): SHA-256,
// secure random bytes, Ed25519 keys, signatures and strict verification, AES-256-GCM,
// and wiping of secrets. Byte strings are std::string holding raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velto::crypto {

// SHA-256 digest (32 raw bytes) of the bytes.
std::string sha256(std::string_view bytes);
// SHA-256 digest as 64 lower-case hex characters.
std::string sha256_hex(std::string_view bytes);
// The same over pieces hashed as if they were one text (no joined copy is made).
std::string sha256_hex(std::initializer_list<std::string_view> pieces);

// `n` bytes from the operating system's cryptographically secure random source.
std::string random_bytes(std::size_t n);

// Overwrites memory so the compiler cannot drop the write.
void wipe(void* data, std::size_t size);
void wipe(std::string& bytes);

constexpr std::size_t kEd25519SeedSize = 32;
constexpr std::size_t kEd25519PublicKeySize = 32;
constexpr std::size_t kEd25519SignatureSize = 64;

// The public key (32 bytes) of a 32-byte seed; the expanded secret key is wiped.
std::string ed25519_public_key(std::string_view seed);
// Pure Ed25519 signature (64 bytes, R then S) of the message with a 32-byte seed.
std::string ed25519_sign(std::string_view seed, std::string_view message);

enum class VerifyOutcome { Valid, InvalidPublicKey, InvalidSignature };

// True when the 32 bytes decode as a compressed Edwards point (RFC 8032 decoding:
// y below the field prime and a square root for x that fits the sign bit).
bool ed25519_point_decodes(std::string_view bytes32);

// Strict verification: a key that does not decode is InvalidPublicKey; a non-canonical
// S, a small-order R or key, or a mismatch is InvalidSignature. Wrong sizes count as
// InvalidPublicKey (key) or InvalidSignature (signature).
VerifyOutcome ed25519_verify(std::string_view public_key, std::string_view message,
                             std::string_view signature);

constexpr std::size_t kAes256KeySize = 32;
constexpr std::size_t kGcmNonceSize = 12;
constexpr std::size_t kGcmTagSize = 16;
// The most GCM may encrypt under one nonce (2^39 - 256 bits); associated data is held to
// the same bound.
constexpr std::uint64_t kGcmMaxBytes = (std::uint64_t{1} << 36) - 32;

// AES-256-GCM (NIST SP 800-38D) with a 96-bit nonce and a 128-bit tag, over OpenSSL's
// EVP interface (libsodium's form needs AES-NI, which not every machine has). The key is
// held in memory the object owns and wiped when it goes.
class Aes256Gcm {
 public:
  // Nothing unless the key is exactly 32 bytes.
  static std::optional<Aes256Gcm> with_key(std::string_view key);
  Aes256Gcm(Aes256Gcm&& other) noexcept;
  Aes256Gcm& operator=(Aes256Gcm&&) = delete;
  Aes256Gcm(const Aes256Gcm&) = delete;
  ~Aes256Gcm();

  // The ciphertext followed by the 16-byte tag; nothing when the nonce is not 12 bytes,
  // an input is over the GCM bound, or the library fails.
  std::optional<std::string> seal(std::string_view nonce, std::string_view plaintext,
                                  std::string_view associated_data) const;
  // The plaintext of ciphertext-then-tag; nothing when authentication fails (wrong key,
  // nonce, data or tag) or the sizes are wrong. Nothing unauthenticated is returned.
  std::optional<std::string> open(std::string_view nonce, std::string_view ciphertext_and_tag,
                                  std::string_view associated_data) const;

 private:
  explicit Aes256Gcm(std::string_view key);
  unsigned char key_[kAes256KeySize];
};

}  // namespace velto::crypto
