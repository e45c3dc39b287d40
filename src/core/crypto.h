// The one crypto wrapper (libsodium; OpenSSL big numbers only for point decoding):
// SHA-256, secure random bytes, Ed25519 keys, signatures and strict verification, and
// wiping of secrets. Byte strings are std::string holding raw bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velto::crypto {

// SHA-256 digest (32 raw bytes) of the bytes.
std::string sha256(std::string_view bytes);
// SHA-256 digest as 64 lower-case hex characters.
std::string sha256_hex(std::string_view bytes);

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

}  // namespace velto::crypto
