/*
 * Hashes, signs, verifies and encrypts byte strings on top of two libraries. The libsodium paths
 * for hashing, random bytes and Ed25519 first pass through ensure_sodium, while AES-GCM and the
 * point check use OpenSSL objects held by owning pointers. Verification runs the point check
 * before libsodium, so that a bad key can be told from a bad signature. Sealing and opening share
 * the same two steps: set up a context, then feed it the associated data and after that the text.
 */
#include "core/crypto.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <sodium.h>

#include "core/encoding.h"

namespace velto::crypto {
namespace {

void ensure_sodium() {
  // A function-local static is initialised once even when several threads arrive together, so
  // calling this at the top of each function costs little. sodium_init returns 1 when it has
  // already run, hence the test for a negative result only.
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
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// EVP takes int lengths: longer inputs go through in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// Feeds `in` through the update step (encrypting or decrypting into `out`, or as
// associated data when `out` is null).
bool update_in_pieces(EVP_CIPHER_CTX* ctx, bool encrypt, std::string_view in, unsigned char* out) {
  auto step = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  for (std::size_t done = 0; done < in.size();) {
    // A piece is at most 2^30 bytes, which fits an int. An input of 2.5 * 2^30 bytes goes through
    // as two full pieces and a half one; an empty input makes no call and succeeds.
    const std::size_t n = std::min(kPiece, in.size() - done);
    int written = 0;
    if (step(ctx, out ? out + done : nullptr, &written, bytes_of(in) + done, static_cast<int>(n)) != 1) return false;
    // GCM is a stream mode: every byte in comes out at once.
    if (out && static_cast<std::size_t>(written) != n) return false;
    done += n;
  }
  return true;
}

// A context set up for AES-256-GCM with the key and the 12-byte nonce.
CipherCtx gcm_context(bool encrypt, const unsigned char* key, std::string_view nonce) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  // The order matters: the cipher is chosen first, then the nonce length is set, and only then are
  // key and nonce loaded, because that last call reads as many nonce bytes as the length says.
  if (init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      init(ctx.get(), nullptr, nullptr, key, bytes_of(nonce)) != 1)
    return nullptr;
  return ctx;
}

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

std::string sha256_hex(std::initializer_list<std::string_view> pieces) {
  ensure_sodium();
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  // Piece boundaries leave no trace in the digest: {"a", "bc"} and {"ab", "c"} hash alike.
  for (auto p : pieces)
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(p.data()), p.size());
  std::string out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(out.data()));
  return encoding::hex(out);
}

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
  // Wiping must come before clear(), which sets the size to zero and would leave nothing for the
  // wipe to cover.
  wipe(bytes.data(), bytes.size());
  bytes.clear();
}

std::string ed25519_public_key(std::string_view seed) {
  ensure_sodium();
  if (seed.size() != kEd25519SeedSize) throw std::invalid_argument("Ed25519 seed must be 32 bytes");
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.data()));
  // The expanded key contains the seed itself, so it must not stay behind on the stack.
  sodium_memzero(sk, sizeof sk);
  return std::string(reinterpret_cast<char*>(pk), sizeof pk);
}

std::string ed25519_sign(std::string_view seed, std::string_view message) {
  ensure_sodium();
  if (seed.size() != kEd25519SeedSize) throw std::invalid_argument("Ed25519 seed must be 32 bytes");
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // The key pair is derived from the seed again for each signature, so a caller has to keep only
  // the 32-byte seed.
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
  // BN_bin2bn reads big-endian, so the bytes are reversed; the last input byte, which carries the
  // sign bit, lands in be[0].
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
  // Subtracting from p negates modulo p, which supplies the minus sign of d.
  BN_mod_sub(d.get(), p.get(), d.get(), p.get(), ctx.get());
  // x^2 = (y^2 - 1) / (d y^2 + 1)
  BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get());
  // The fraction comes from solving the curve equation -x^2 + y^2 = 1 + d x^2 y^2 for x^2: u is
  // the numerator, v the denominator and w the quotient.
  BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get());
  BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get());
  BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get());
  if (BN_is_zero(v.get())) return false;
  BN_mod_inverse(tmp.get(), v.get(), p.get(), ctx.get());
  BN_mod_mul(w.get(), u.get(), tmp.get(), p.get(), ctx.get());
  // This happens for y = 1 and y = p - 1. It has to be settled before the power test below, which
  // gives 0 for w = 0 and would refuse a valid point.
  if (BN_is_zero(w.get())) return !sign;  // x = 0: the sign bit must be clear
  // Euler's criterion: w is a square when w^((p-1)/2) == 1.
  BN_copy(e.get(), p.get());
  BN_sub_word(e.get(), 1);
  BN_rshift1(e.get(), e.get());
  BN_mod_exp(r.get(), w.get(), e.get(), p.get(), ctx.get());
  // A non-square gives p - 1 here. The sign needs no check now: a non-zero square has the roots x
  // and p - x, one even and one odd, so either sign bit has a match.
  return BN_is_one(r.get());
}

VerifyOutcome ed25519_verify(std::string_view public_key, std::string_view message,
                             std::string_view signature) {
  ensure_sodium();
  // Checking the key first means a bad key is reported as such even when the signature is bad too.
  // The two size checks also guard the call below, which takes no lengths for key or signature and
  // reads 32 and 64 bytes.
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

// Copies a fixed 32 bytes without looking at the size; with_key, the only caller, has checked it.
Aes256Gcm::Aes256Gcm(std::string_view key) { std::memcpy(key_, key.data(), kAes256KeySize); }

Aes256Gcm::Aes256Gcm(Aes256Gcm&& other) noexcept {
  std::memcpy(key_, other.key_, kAes256KeySize);
  // The source gives up its key, so a move leaves one copy rather than two.
  wipe(other.key_, kAes256KeySize);
}

Aes256Gcm::~Aes256Gcm() { wipe(key_, kAes256KeySize); }

std::optional<Aes256Gcm> Aes256Gcm::with_key(std::string_view key) {
  if (key.size() != kAes256KeySize) return std::nullopt;
  return Aes256Gcm(key);
}

std::optional<std::string> Aes256Gcm::seal(std::string_view nonce, std::string_view plaintext,
                                           std::string_view associated_data) const {
  if (nonce.size() != kGcmNonceSize || plaintext.size() > kGcmMaxBytes || associated_data.size() > kGcmMaxBytes)
    return std::nullopt;
  CipherCtx ctx = gcm_context(true, key_, nonce);
  if (!ctx) return std::nullopt;
  // Text and tag share one buffer: 5 bytes of text give 21 bytes, with the tag starting at offset
  // 5.
  std::string out(plaintext.size() + kGcmTagSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int tail = 0;
  // Associated data must go in before the text, and the tag can be read only after the final step
  // has completed it. GCM holds nothing back, so that step has to report a tail of 0.
  if (!update_in_pieces(ctx.get(), true, associated_data, nullptr) ||
      !update_in_pieces(ctx.get(), true, plaintext, o) ||
      EVP_EncryptFinal_ex(ctx.get(), o + plaintext.size(), &tail) != 1 || tail != 0 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, o + plaintext.size()) != 1)
    return std::nullopt;
  return out;
}

std::optional<std::string> Aes256Gcm::open(std::string_view nonce, std::string_view sealed,
                                           std::string_view associated_data) const {
  // The test for a minimum of 16 bytes comes before the subtraction, which would otherwise wrap
  // around to a huge size.
  if (nonce.size() != kGcmNonceSize || sealed.size() < kGcmTagSize || sealed.size() - kGcmTagSize > kGcmMaxBytes ||
      associated_data.size() > kGcmMaxBytes)
    return std::nullopt;
  const std::string_view ciphertext = sealed.substr(0, sealed.size() - kGcmTagSize);
  unsigned char tag[kGcmTagSize];
  std::memcpy(tag, sealed.data() + ciphertext.size(), kGcmTagSize);
  CipherCtx ctx = gcm_context(false, key_, nonce);
  if (!ctx) return std::nullopt;
  std::string out(ciphertext.size(), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int tail = 0;
  // The expected tag has to be set before the final step, since that is where it is compared.
  if (!update_in_pieces(ctx.get(), false, associated_data, nullptr) ||
      !update_in_pieces(ctx.get(), false, ciphertext, o) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), o + ciphertext.size(), &tail) != 1) {
    // The bytes decrypted so far are not authentic: none of them leaves here.
    wipe(out);
    return std::nullopt;
  }
  return out;
}

}  // namespace velto::crypto
