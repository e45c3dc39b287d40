#include "identity/identity.h"

#include <cstring>

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/encoding.h"

namespace velto::identity {
namespace {

const std::string kSeed = *encoding::unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
const char* kPublicHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

TEST(Identity, AddressIsTheDigestOfTheRawKeyAndTheRelayFormIsItsPrefix) {
  const Identity id = Identity::from_seed(kSeed);
  EXPECT_EQ(id.public_key_hex(), kPublicHex);
  const std::string expected = crypto::sha256_hex(*encoding::unhex(kPublicHex));
  EXPECT_EQ(id.address(), expected);
  EXPECT_EQ(id.address().size(), 64u);
  EXPECT_NE(id.address(), crypto::sha256_hex(kPublicHex));  // not the hash of the hex text
  EXPECT_EQ(id.relay_address(), expected.substr(0, 16));
  EXPECT_EQ(relay_address_of(id.public_key_bytes()), id.relay_address());
  EXPECT_EQ(address_of(id.public_key_bytes()), id.address());
}

TEST(Identity, SignsDeterministicallyAndVerifiesThroughFixedSizeArrays) {
  const Identity id = Identity::from_seed(kSeed);
  EXPECT_EQ(id.sign_hex(""),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f"
            "0595bbe24655141438e7a100b");
  EXPECT_EQ(id.sign("body"), id.sign("body"));
  PublicKeyBytes pk;
  SignatureBytes sig;
  std::memcpy(pk.data(), id.public_key_bytes().data(), 32);
  const std::string s = id.sign("body");
  std::memcpy(sig.data(), s.data(), 64);
  EXPECT_EQ(verify(pk, "body", sig), VerifyOutcome::Valid);
  EXPECT_EQ(verify(pk, "Body", sig), VerifyOutcome::InvalidSignature);
  pk.fill(0);
  pk[0] = 2;  // y = 2 has no x on the curve
  EXPECT_EQ(verify(pk, "body", sig), VerifyOutcome::InvalidPublicKey);
}

TEST(Identity, MovesKeepTheKeyAndWrongSeedSizesAreRefused) {
  Identity a = Identity::generate();
  const std::string address = a.address();
  Identity b = std::move(a);
  EXPECT_EQ(b.address(), address);
  EXPECT_EQ(b.seed_for_storage().size(), 32u);
  EXPECT_NE(Identity::generate().address(), address);
  EXPECT_THROW(Identity::from_seed(std::string(31, 'x')), std::invalid_argument);
}

}  // namespace
}  // namespace velto::identity
