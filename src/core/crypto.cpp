#include "core/crypto.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <openssl/bn.h>
#include <sodium.h>

#include "core/encoding.h"

namespace velto::crypto {
namespace {

void ensure_sodium() {
  static const bool ready = [] {
    if (sodium_init() < 0) std::abort();  // no usable random source: nothing is safe
    return true;
  }();
  (void)ready;
}

struct BnCtxDeleter {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

Bn bn() { return Bn(BN_new()); }

}  // namespace

std::string sha256(std::string_view bytes) {
  ensure_sodium();
  std::string out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out;
}

std::string sha256_hex(std::string_view bytes) { return encoding::hex(sha256(bytes)); }

std::string random_bytes(std::size_t n) {
  ensure_sodium();
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

void wipe(void* data, std::size_t size) {
  if (data && size) sodium_memzero(data, size);
}

void wipe(std::string& bytes) {
  wipe(bytes.data(), bytes.size());
  bytes.clear();
}

std::string ed25519_public_key(std::string_view seed) {
  ensure_sodium();
  if (seed.size() != kEd25519SeedSize) throw std::invalid_argument("Ed25519 seed must be 32 bytes");
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.data()));
  sodium_memzero(sk, sizeof sk);
  return std::string(reinterpret_cast<char*>(pk), sizeof pk);
}

std::string ed25519_sign(std::string_view seed, std::string_view message) {
  ensure_sodium();
  if (seed.size() != kEd25519SeedSize) throw std::invalid_argument("Ed25519 seed must be 32 bytes");
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.data()));
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
  sodium_memzero(sk, sizeof sk);
  return sig;
}

bool ed25519_point_decodes(std::string_view bytes32) {
  if (bytes32.size() != 32) return false;
  // y is the little-endian integer of the low 255 bits; the top bit is the sign of x.
  unsigned char be[32];
  for (int i = 0; i < 32; ++i) be[i] = static_cast<unsigned char>(bytes32[31 - i]);
  const bool sign = (be[0] & 0x80) != 0;
  be[0] &= 0x7f;

  std::unique_ptr<BN_CTX, BnCtxDeleter> ctx(BN_CTX_new());
  Bn p = bn(), y = bn(), d = bn(), u = bn(), v = bn(), y2 = bn(), w = bn(), e = bn(), r = bn();
  Bn one = bn(), tmp = bn();
  if (!ctx || !p || !y || !d || !u || !v || !y2 || !w || !e || !r || !one || !tmp)
    throw std::bad_alloc();
  // p = 2^255 - 19
  BN_one(one.get());
  BN_lshift(p.get(), one.get(), 255);
  BN_sub_word(p.get(), 19);
  BN_bin2bn(be, 32, y.get());
  if (BN_cmp(y.get(), p.get()) >= 0) return false;  // non-canonical y
  // d = -121665 / 121666 mod p
  Bn n1 = bn(), n2 = bn();
  BN_set_word(n1.get(), 121665);
  BN_set_word(n2.get(), 121666);
  BN_mod_inverse(tmp.get(), n2.get(), p.get(), ctx.get());
  BN_mod_mul(d.get(), n1.get(), tmp.get(), p.get(), ctx.get());
  BN_mod_sub(d.get(), p.get(), d.get(), p.get(), ctx.get());
  // x^2 = (y^2 - 1) / (d y^2 + 1)
  BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get());
  BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get());
  BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get());
  BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get());
  if (BN_is_zero(v.get())) return false;
  BN_mod_inverse(tmp.get(), v.get(), p.get(), ctx.get());
  BN_mod_mul(w.get(), u.get(), tmp.get(), p.get(), ctx.get());
  if (BN_is_zero(w.get())) return !sign;  // x = 0: the sign bit must be clear
  // Euler's criterion: w is a square when w^((p-1)/2) == 1.
  BN_copy(e.get(), p.get());
  BN_sub_word(e.get(), 1);
  BN_rshift1(e.get(), e.get());
  BN_mod_exp(r.get(), w.get(), e.get(), p.get(), ctx.get());
  return BN_is_one(r.get());
}

VerifyOutcome ed25519_verify(std::string_view public_key, std::string_view message,
                             std::string_view signature) {
  ensure_sodium();
  if (!ed25519_point_decodes(public_key)) return VerifyOutcome::InvalidPublicKey;
  if (signature.size() != kEd25519SignatureSize) return VerifyOutcome::InvalidSignature;
  // libsodium's verification is the strict one: canonical S, R and the key not of small
  // order, canonical key encoding, and a byte comparison of the recomputed R.
  const int rc = crypto_sign_verify_detached(
      reinterpret_cast<const unsigned char*>(signature.data()),
      reinterpret_cast<const unsigned char*>(message.data()), message.size(),
      reinterpret_cast<const unsigned char*>(public_key.data()));
  return rc == 0 ? VerifyOutcome::Valid : VerifyOutcome::InvalidSignature;
}

}  // namespace velto::crypto
