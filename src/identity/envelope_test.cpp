#include "identity/envelope.h"

#include <cstring>

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/encoding.h"

namespace velto::identity::envelope {
namespace {

seeder::SeedInput input(const Identity& id) {
  seeder::SeedInput in;
  in.address = id.address();
  in.public_key_hex = id.public_key_hex();
  in.display_name = "Zoé \"Z\" \\ O/K\nnext";
  in.email = "z@example.com";
  in.country = "FR";
  in.specialty = " Data ";
  in.terms_text = "terms\n";
  in.terms_version = "1.0.1";
  in.privacy_text = "privacy\n";
  in.privacy_version = "1.0.1";
  in.accepted_at = "2026-01-01T00:00:00.000Z";
  in.needs_expert = true;
  return in;
}

TEST(Envelope, SignedBytesAreTheCompactFormAndTheSignatureVerifies) {
  const Identity id = Identity::generate();
  const json::Json e = build_envelope(input(id), id, std::nullopt);
  const std::string message = signed_message(e);
  // Escapes only what JSON requires; the solidus and accents stay as UTF-8.
  EXPECT_NE(message.find(R"("value":"Zoé \"Z\" \\ O/K\nnext")"), std::string::npos) << message;
  EXPECT_EQ(message.rfind(R"({"version":1,"previous_hash":null,"address":")", 0), 0u);
  EXPECT_EQ(message.find("\"siret\""), std::string::npos);  // no company: no key at all
  const std::string sig = e["signature"];
  ASSERT_EQ(sig.size(), 136u);
  ASSERT_EQ(sig.substr(0, 8), "ed25519:");
  PublicKeyBytes pk;
  SignatureBytes s;
  std::memcpy(pk.data(), id.public_key_bytes().data(), 32);
  std::memcpy(s.data(), encoding::unhex(sig.substr(8))->data(), 64);
  EXPECT_EQ(verify(pk, message, s), VerifyOutcome::Valid);
  // Reading the indented file back and compacting it reproduces the signed bytes.
  EXPECT_EQ(signed_message(json::parse(json::dump_pretty(e))), message);
  EXPECT_EQ(e["cgu_acceptance"]["canonical_hash"], "sha256:" + crypto::sha256_hex("terms\n"));
  EXPECT_EQ(e["privacy_acceptance"]["accepted_at"], "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(e["fields"]["specialty"]["value"], " Data ");
}

TEST(Envelope, CompanyBlockHoldsOnlyWhatTheRecordHas) {
  const Identity id = Identity::generate();
  auto in = input(id);
  in.company = seeder::SeedCompany{"12345678900011", "123456789", std::nullopt, std::nullopt, "", std::nullopt};
  const json::Json e = build_envelope(in, id, "sha256:abc");
  EXPECT_EQ(e["previous_hash"], "sha256:abc");
  std::vector<std::string> keys;
  for (const auto& [k, v] : e["siret"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"value", "siren", "ape", "source", "user_validated", "signed_at"}));
  EXPECT_EQ(e["siret"]["ape"], "");
  EXPECT_EQ(e["siret"]["source"], "datagouv_lookup");
  std::vector<std::string> top;
  for (const auto& [k, v] : e.items()) top.push_back(k);
  EXPECT_EQ(top, (std::vector<std::string>{"version", "previous_hash", "address", "public_key_hex", "fields", "siret",
                                           "cgu_acceptance", "privacy_acceptance", "signature"}));
}

TEST(Envelope, StoredAddressTopLevelTextElseUnsigned) {
  struct Case {
    const char* doc;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {R"({"address":" AB ","unsigned":{"address":"inner"}})", " AB "},
      {R"({"address":42,"unsigned":{"address":"inner"}})", "inner"},
      {R"({"address":null,"unsigned":{"address":"inner"}})", "inner"},
      {R"({"unsigned":{}})", std::nullopt},
      {R"({"unsigned":"inner"})", std::nullopt},
      {R"({"unsigned":{"address":7}})", std::nullopt},
      {R"(["address","x"])", std::nullopt},
      {R"("address")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stored_address(json::parse(c.doc)), c.want) << c.doc;
}

}  // namespace
}  // namespace velto::identity::envelope
