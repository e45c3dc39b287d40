/*
 * Exercises reading, parsing, canonical bytes, signature checks and the stored partner key of the
 * mission messages. The update cases start from one valid record and change it. sign_params must
 * run after the last change to a signed member; the refusal cases skip that step. Refusals are
 * told apart by their text, so rewording an error breaks these tests.
 */
#include "mission_cycle/messages.h"

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/encoding.h"
#include "mission_cycle/error.h"
#include "testing/cycle_client.h"

namespace velto::mission_cycle {
namespace {

using json::Json;
using testing::kTestAddress;
using testing::kTestPublicKey;
using testing::sign_params;

// The members stand in the order of the record's fields, which the array form below relies on. The
// signature "00" satisfies the readers but not verify_signature.
Json update_params() {
  return Json{{"messageId", "m1"},         {"missionId", "msn_abc"},   {"version", 2},
              {"baseVersion", 1},          {"baseContentHash", "sha256:00"}, {"fromAddress", kTestAddress},
              {"createdAt", "2025-01-02"}, {"signature", "00"},        {"delta", {{"operations", Json::array()}}}};
}

// An empty result means the record was read. Searching it for an expected error text then finds
// nothing, so a wrongly accepted record fails the test too.
std::string read_error(const Json& params) {
  try {
    read_mission_update_params(params);
  } catch (const json::DecodeError& e) {
    return e.what();
  }
  return "";
}

TEST(CycleMessages, UpdateRecordReading) {
  Json p = update_params();
  p["extra"] = Json::object();
  p["metadata"] = Json::object();
  p["delta"]["operations"] = Json::array({{{"type", "Section_Added"}}});
  auto m = read_mission_update_params(p);
  ASSERT_TRUE(m.metadata);
  EXPECT_EQ(m.metadata->publicKey, "");
  EXPECT_EQ(m.delta.operations[0].type, "Section_Added");
  EXPECT_EQ(m.delta.operations[0].section, "");

  p["metadata"] = nullptr;
  p["delta"] = Json::object();
  m = read_mission_update_params(p);
  EXPECT_FALSE(m.metadata);
  EXPECT_TRUE(m.delta.operations.empty());

  // The array form: nine values (no metadata) or ten; positional operations too.
  Json array = Json::array();
  const Json fields = update_params();
  // Json keeps insertion order, so the values land at their field's position: messageId at 0,
  // signature at 7, delta at 8.
  for (const auto& [k, v] : fields.items()) array.push_back(v);
  // From the outside in: the delta's fields, its list of operations, then one operation's fields,
  // type and section.
  array[8] = Json::array({Json::array({Json::array({"section_added", "Brief"})})});
  m = read_mission_update_params(array);
  EXPECT_EQ(m.delta.operations[0].section, "Brief");
  EXPECT_FALSE(m.metadata);
  array.push_back(Json::array({"k"}));
  EXPECT_EQ(read_mission_update_params(array).metadata->publicKey, "k");

  struct Case {
    std::function<void(Json&)> change;
    const char* error;
  };
  // 4294967296 is 2^32, one more than the largest 32-bit value, 4294967295. The texts are
  // fragments looked up inside the whole message.
  const Case faults[] = {
      {[](Json& j) { j["version"] = -1; }, "expected u32"},
      {[](Json& j) { j["version"] = 4294967296ull; }, "expected u32"},
      {[](Json& j) { j["version"] = 1.5; }, "expected u32"},
      {[](Json& j) { j["delta"]["operations"] = Json::array({{{"type", "section_added"}, {"section", nullptr}}}); },
       "invalid type: null"},
      {[](Json& j) { j["metadata"] = "key"; }, "invalid type"},
      {[](Json& j) { j["messageId"] = nullptr; }, "invalid type: null"},
      {[](Json& j) { j.erase("delta"); }, "missing field `delta`"},
  };
  for (const auto& c : faults) {
    Json j = update_params();
    c.change(j);
    EXPECT_NE(read_error(j).find(c.error), std::string::npos) << j.dump() << " " << read_error(j);
  }
  array.push_back("eleven");
  EXPECT_NE(read_error(array), "");
  // Eight values end with the signature. The ninth, delta, is required, so this short array is
  // refused, unlike one without metadata.
  Json eight = Json::array();
  for (int i = 0; i < 8; ++i) eight.push_back(array[i]);
  EXPECT_NE(read_error(eight).find("missing field `delta`"), std::string::npos);
}

TEST(CycleMessages, ParseNeedsTheMethodAndReadableParams) {
  Json opened = {{"method", "mission/opened"},
                 {"params", {{"messageId", "m"}, {"missionId", "msn_abc"}, {"version", 1}, {"fromAddress", "a"},
                             {"openedAt", "o"}, {"createdAt", "c"}, {"signature", "s"}}}};
  EXPECT_TRUE(parse_mission_opened(opened));
  EXPECT_FALSE(parse_mission_update(opened));
  Json no_sig = opened;
  no_sig["params"].erase("signature");
  Json string_version = opened;
  string_version["params"]["version"] = "1";
  for (const Json& bad : {no_sig, string_version, Json{{"method", "mission/opened"}}, Json("text")})
    EXPECT_FALSE(parse_mission_opened(bad)) << bad.dump();
}

TEST(CycleMessages, CanonicalPayloadGolden) {
  Json params = Json::parse(R"({"signature":"zz","version":2,"metadata":{"z":1,"a":[true,null,1.5]},
      "text":"\"\\/\b\f\n\r\t\u0001\u007f é","messageId":"m"})");
  EXPECT_EQ(canonical_signed_payload("mission/update", params),
            "{\"method\":\"mission/update\",\"params\":{\"messageId\":\"m\",\"metadata\":{\"a\":[true,null,1.5],\"z\":1},"
            "\"text\":\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\x7f \xC3\xA9\",\"version\":2}}");
  // Only the top-level signature is left out.
  Json nested = Json::parse(R"({"delta":{"signature":"kept"}})");
  EXPECT_NE(canonical_signed_payload("m", nested).find("kept"), std::string::npos);
  try {
    canonical_signed_payload("m", Json::array());
    FAIL();
  } catch (const CycleError& e) {
    EXPECT_STREQ(e.what(), "params must be an object");
  }
}

TEST(CycleMessages, SignatureAndSenderChecks) {
  MissionCycleStore empty;
  Json params = update_params();
  params["metadata"] = {{"publicKey", kTestPublicKey}};
  sign_params("mission/update", params);
  // Returns the key text, or "error: " and the reason, so one comparison serves both outcomes.
  // DecodeError is not caught, so every case must still read as an update record.
  auto verify = [&](const MissionCycleStore& store, const Json& p) {
    auto m = read_mission_update_params(p);
    try {
      return verify_signature(store, m.metadata, m.fromAddress, m.signature, "mission/update", p);
    } catch (const CycleError& e) {
      return std::string("error: ") + e.what();
    }
  };
  EXPECT_EQ(verify(empty, params), kTestPublicKey);

  Json loose = params;  // sender in upper case with spaces; signature in upper case
  // fromAddress is part of the signed payload, so it is changed before signing. The signature is
  // not, so its case can be changed after.
  loose["fromAddress"] = "  21FE31DFA154A261 ";
  sign_params("mission/update", loose);
  std::string upper = loose["signature"];
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  loose["signature"] = upper;
  EXPECT_EQ(verify(empty, loose), kTestPublicKey);

  Json reordered = Json::object();  // member order and the signature's place do not matter
  reordered["signature"] = params["signature"];
  for (auto it = params.rbegin(); it != params.rend(); ++it)
    if (it.key() != "signature") reordered[it.key()] = it.value();
  EXPECT_EQ(verify(empty, reordered), kTestPublicKey);

  struct Case {
    std::function<void(Json&)> change;
    const char* error;
  };
  // The list follows the order of the checks. "abc" has an odd number of digits, "zz" is no hex,
  // and "abcd" decodes to just 2 bytes. The last three leave key, sender and signature form
  // intact, so they reach the signature check itself.
  const Case refusals[] = {
      {[](Json& j) { j.erase("metadata"); }, "missing partner public key"},
      {[](Json& j) { j["metadata"]["publicKey"] = "  "; }, "missing partner public key"},
      {[](Json& j) { j["metadata"]["publicKey"] = "abc"; }, "partner public key is not valid hex"},
      {[](Json& j) { j["metadata"]["publicKey"] = "zz"; }, "partner public key is not valid hex"},
      {[](Json& j) { j["metadata"]["publicKey"] = "abcd"; }, "partner public key length is invalid"},
      {[](Json& j) { j["fromAddress"] = "0000000000000000"; }, "partner public key does not match fromAddress"},
      {[](Json& j) { j["signature"] = "xyz"; }, "signature is not valid hex"},
      {[](Json& j) { j["signature"] = "abcd"; }, "signature length is invalid"},
      {[](Json& j) { j["extra"] = 1; }, "invalid mission cycle signature"},  // not signed with it
      {[](Json& j) { j["metadata"]["partnerName"] = "x"; }, "invalid mission cycle signature"},
      {[](Json& j) { j["delta"]["operations"] = Json::array({{{"type", "t"}}}); }, "invalid mission cycle signature"},
  };
  for (const auto& c : refusals) {
    Json j = params;
    c.change(j);
    EXPECT_EQ(verify(empty, j), std::string("error: ") + c.error) << j.dump();
  }

  // A small-order key whose address the sender names: the strict verifier refuses it.
  std::string small_order(32, '\0');
  small_order[0] = 1;  // the identity point
  Json weak = params;
  weak["metadata"]["publicKey"] = encoding::hex(small_order);
  weak["fromAddress"] = encoding::hex(crypto::sha256(small_order).substr(0, 8));
  // The first half is the identity point again and the second half zero, which satisfies the plain
  // Ed25519 equation for any payload. The address is derived from the key, so the sender check
  // passes and the verifier has to refuse.
  weak["signature"] = encoding::hex(std::string(1, '\x01') + std::string(63, '\0'));
  EXPECT_EQ(verify(empty, weak), "error: invalid mission cycle signature");

  // A stored key wins over the message's metadata.
  MissionCycleStore known;
  known.partnerPublicKey = kTestPublicKey;
  Json other = params;
  // 64 hex digits decode to a well-formed 32-byte key that does not hash to the sender's address,
  // so using it would give an error. Signing again covers the changed metadata.
  other["metadata"]["publicKey"] = std::string(64, 'a');
  sign_params("mission/update", other);
  EXPECT_EQ(verify(known, other), kTestPublicKey);
}

TEST(CycleMessages, PartnerKeyFixedOnFirstUse) {
  MissionCycleStore s;
  update_store_partner(s, MissionCycleMetadata{"", " Ann ", "", ""}, kTestPublicKey);
  EXPECT_EQ(s.partnerKeyHash, "4ebbe859");
  EXPECT_EQ(s.partnerName, "Ann");
  // The second call offers another key and a blank name, neither of which may replace what is
  // stored, and a first e-mail, which is taken.
  update_store_partner(s, MissionCycleMetadata{"", " ", "ann@example.com", ""}, "other");
  EXPECT_EQ(s.partnerPublicKey, kTestPublicKey);
  EXPECT_EQ(s.partnerName, "Ann");
  EXPECT_EQ(s.partnerEmail, "ann@example.com");
}

}  // namespace
}  // namespace velto::mission_cycle
