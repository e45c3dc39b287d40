/*
 * Checks the crypto wrapper against published vectors, then against inputs altered in one place at
 * a time. The Ed25519 tests separate keys that do not decode from keys that decode but must still
 * fail, and compare the point check with libsodium's own. The AES-GCM tests seal once and then
 * vary the text, tag, nonce, key or associated data, expecting an empty result each time.
 */
#include "core/crypto.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "core/encoding.h"

namespace velto::crypto {
namespace {

// Dereferences the result unchecked, so it is meant for well-formed hex constants only.
std::string unhex(std::string_view h) { return *encoding::unhex(h); }

struct Rfc8032Vector {
  const char* seed;
  const char* public_key;
  const char* message;
  const char* signature;
};

// RFC 8032 section 7.1, tests 1 to 3.
const Rfc8032Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519, Rfc8032VectorsDeriveSignAndVerify) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.public_key);
    const std::string seed = unhex(v.seed), pk = unhex(v.public_key), msg = unhex(v.message);
    EXPECT_EQ(encoding::hex(ed25519_public_key(seed)), v.public_key);
    // Ed25519 signatures are deterministic, so the exact bytes can be compared instead of only
    // verifying the result.
    EXPECT_EQ(encoding::hex(ed25519_sign(seed, msg)), v.signature);
    EXPECT_EQ(ed25519_verify(pk, msg, unhex(v.signature)), VerifyOutcome::Valid);
  }
}

TEST(Ed25519, FlippedBytesAreInvalidSignatures) {
  // The third vector has a two-byte message, which the change to bad_msg[1] below needs; the first
  // vector's message is empty.
  const auto& v = kVectors[2];
  const std::string pk = unhex(v.public_key), msg = unhex(v.message), sig = unhex(v.signature);
  for (std::size_t i : {0u, 31u, 32u, 63u}) {  // R and S, both ends
    std::string bad = sig;
    bad[i] = static_cast<char>(bad[i] ^ 0x01);
    EXPECT_EQ(ed25519_verify(pk, msg, bad), VerifyOutcome::InvalidSignature) << i;
  }
  std::string bad_msg = msg;
  bad_msg[1] = static_cast<char>(bad_msg[1] ^ 0x80);
  EXPECT_EQ(ed25519_verify(pk, bad_msg, sig), VerifyOutcome::InvalidSignature);
  EXPECT_EQ(ed25519_verify(pk, msg, sig.substr(0, 63)), VerifyOutcome::InvalidSignature);
}

TEST(Ed25519, NonCanonicalSIsRefusedEvenThoughTheEquationHolds) {
  // S + L reduces to the same scalar, so a lax verifier would accept it.
  const auto& v = kVectors[0];
  std::string sig = unhex(v.signature);
  // The group order L in little-endian form, like S in the second half of the signature, so the
  // loop adds from the lowest byte up and carries into the next.
  const std::string l = unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned sum = static_cast<unsigned char>(sig[32 + i]) + static_cast<unsigned char>(l[i]) + carry;
    sig[32 + i] = static_cast<char>(sum & 0xff);
    carry = sum >> 8;
  }
  // S and L are both below 2^253, so their sum fits in 32 bytes. A carry left over would mean the
  // test had built a different number from S + L.
  ASSERT_EQ(carry, 0u);
  EXPECT_EQ(ed25519_verify(unhex(v.public_key), "", sig), VerifyOutcome::InvalidSignature);
}

TEST(Ed25519, SmallOrderKeysDecodeButNeverVerify) {
  const std::string sig = unhex(kVectors[0].signature);
  const char* small_order[] = {
      "0100000000000000000000000000000000000000000000000000000000000000",  // neutral element
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // (0, -1), order 2
  };
  for (const char* k : small_order) {
    // Decoding succeeds, so the refusal must come from libsodium's check and is reported as a
    // signature failure, not a key failure.
    EXPECT_TRUE(ed25519_point_decodes(unhex(k))) << k;
    EXPECT_EQ(ed25519_verify(unhex(k), "", sig), VerifyOutcome::InvalidSignature) << k;
  }
  // A small-order R with S = 0 satisfies the equation for the neutral key: still refused.
  const std::string neutral = unhex(small_order[0]);
  // With key and R both neutral and S = 0, each side of the equation is the neutral element
  // whatever the message, so only the small-order rule can refuse it.
  EXPECT_EQ(ed25519_verify(neutral, "x", neutral + std::string(32, '\0')), VerifyOutcome::InvalidSignature);
}

TEST(Ed25519, UndecodableKeysAreInvalidPublicKeyWhateverTheSignature) {
  const std::string sig = unhex(kVectors[0].signature);
  // y = p (not canonical) and x = 0 with the sign bit set are not encodings.
  for (const char* k : {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                        "0100000000000000000000000000000000000000000000000000000000000080"}) {
    EXPECT_FALSE(ed25519_point_decodes(unhex(k))) << k;
    EXPECT_EQ(ed25519_verify(unhex(k), "", sig), VerifyOutcome::InvalidPublicKey) << k;
  }
  // About half of all y values have no x. Every one we reject, libsodium rejects too.
  int undecodable = 0;
  // Only the first byte is set, so each y is far below p and the sign bit is clear. A refusal here
  // can come only from the missing square root.
  for (unsigned char y = 2; y < 40; ++y) {
    std::string key(32, '\0');
    key[0] = static_cast<char>(y);
    if (ed25519_point_decodes(key)) continue;
    ++undecodable;
    // The comparison runs one way only, because libsodium's function also rejects points that do
    // decode, such as those of small order.
    EXPECT_EQ(crypto_core_ed25519_is_valid_point(reinterpret_cast<const unsigned char*>(key.data())), 0);
    EXPECT_EQ(ed25519_verify(key, "", sig), VerifyOutcome::InvalidPublicKey);
  }
  // Without this count the loop would pass without checking anything if every key decoded.
  EXPECT_GT(undecodable, 5);
  EXPECT_EQ(ed25519_verify(std::string(31, '\x01'), "", sig), VerifyOutcome::InvalidPublicKey);
}

TEST(Ed25519, GeneratedKeysAlwaysDecodeAndSigningIsDeterministic) {
  for (int i = 0; i < 20; ++i) {
    const std::string seed = random_bytes(32);
    const std::string pk = ed25519_public_key(seed);
    EXPECT_TRUE(ed25519_point_decodes(pk));
    // Signing twice must give the same bytes, since the nonce is derived from the seed and the
    // message instead of being drawn at random.
    EXPECT_EQ(ed25519_sign(seed, "m"), ed25519_sign(seed, "m"));
    EXPECT_EQ(ed25519_verify(pk, "m", ed25519_sign(seed, "m")), VerifyOutcome::Valid);
  }
}

TEST(Sha256, KnownDigestsAndWipe) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The empty piece in the middle shows that it adds nothing to the digest.
  EXPECT_EQ(sha256_hex({"a", "", "bc"}), sha256_hex("abc"));
  EXPECT_EQ(sha256("abc").size(), 32u);
  EXPECT_NE(random_bytes(32), random_bytes(32));
  std::string secret = "secret";
  wipe(secret);
  EXPECT_TRUE(secret.empty());
}

// NIST SP 800-38D / the GCM specification's test case 16: AES-256, 96-bit nonce, with
// associated data.
TEST(Aes256Gcm, KnownVectorSealsAndOpens) {
  const std::string key = unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const std::string nonce = unhex("cafebabefacedbaddecaf888");
  const std::string aad = unhex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  // The text is 60 bytes, not a multiple of the 16-byte block, so the vector also covers a partial
  // last block. The expected output is 60 bytes of ciphertext and then the 16-byte tag.
  const std::string plain = unhex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
  const std::string sealed_hex =
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"
      "76fc6ece0f4e1768cddf8853bb2d551b";
  auto gcm = Aes256Gcm::with_key(key);
  ASSERT_TRUE(gcm);
  EXPECT_EQ(encoding::hex(gcm->seal(nonce, plain, aad).value()), sealed_hex);
  EXPECT_EQ(gcm->open(nonce, unhex(sealed_hex), aad), plain);
}

TEST(Aes256Gcm, AnyChangeFailsAuthentication) {
  const std::string key = random_bytes(32), nonce = random_bytes(12);
  auto gcm = Aes256Gcm::with_key(key);
  ASSERT_TRUE(gcm);
  const std::string sealed = gcm->seal(nonce, "brief", "aad").value();
  EXPECT_EQ(sealed.size(), 5u + kGcmTagSize);
  // An empty optional never equals a string, so this checks both that opening succeeded and what
  // it returned.
  EXPECT_EQ(gcm->open(nonce, sealed, "aad"), "brief");
  EXPECT_EQ(Aes256Gcm::with_key(key)->seal(nonce, "", "")->size(), kGcmTagSize);  // empty text: the tag alone
  // The first byte belongs to the ciphertext and the last to the tag, so one flipped bit is tried
  // in each part.
  for (std::size_t i : {std::size_t{0}, sealed.size() - 1}) {
    std::string changed = sealed;
    changed[i] ^= 1;
    EXPECT_FALSE(gcm->open(nonce, changed, "aad")) << i;
  }
  EXPECT_FALSE(gcm->open(nonce, sealed, "aae"));
  EXPECT_FALSE(gcm->open(random_bytes(12), sealed, "aad"));
  EXPECT_FALSE(Aes256Gcm::with_key(random_bytes(32))->open(nonce, sealed, "aad"));
  // Fifteen bytes cannot hold even the tag, so open refuses them by size before any decryption.
  EXPECT_FALSE(gcm->open(nonce, sealed.substr(0, 15), "aad"));
  EXPECT_FALSE(gcm->seal(random_bytes(8), "x", ""));
  EXPECT_FALSE(Aes256Gcm::with_key(random_bytes(16)));
  // One byte too many is refused as well: the key is not cut down to 32 bytes.
  EXPECT_FALSE(Aes256Gcm::with_key(random_bytes(33)));
}

}  // namespace
}  // namespace velto::crypto
