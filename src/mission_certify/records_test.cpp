/*
 * Pins the JSON form of the certification records: which certificate texts are read or refused,
 * the exact bytes of a request body, the defaults and keys of a relay answer, and the address
 * built from a base. Inputs enter as JSON text, so parsing, repeated keys and field decoding are
 * tested together. Request bodies are compared as text, since those same bytes are signed and
 * sent.
 */
#include "mission_certify/records.h"

#include <gtest/gtest.h>

namespace velto::mission_certify {
namespace {

using json::Json;

// The keys already stand in output order, so this edit must come back unchanged inside the request
// body.
const char* kEdit = R"({"section":"## A","agentDraft":"d","humanFinal":"h"})";

// Each accepted row carries 61 seconds, so one check on that field covers both the object and the
// array form. Among the numbers, -1 has the right type but a wrong value for an unsigned field,
// while 1.5 has the wrong type.
TEST(CertificatePayload, ReadsObjectsAndArraysOfFiveToSevenValues) {
  struct Case {
    const char* json;
    const char* error;  // empty: accepted
  } cases[] = {
      {R"({"sha256":"ab","expertName":"Ann","expertEdits":[],"auditDurationSeconds":61,"signatureText":"ok","extra":1})", ""},
      {R"(["ab","Ann",[["## A","d","h"]],61,"ok"])", ""},
      {R"(["ab","Ann",[],61,"ok",null])", ""},
      {R"(["ab","Ann",[],61,"ok","m",1234])", ""},
      {R"(["ab","Ann",[],61,"ok","m",1234,8])", "invalid length"},
      {R"(["ab","Ann",[["## A","d"]],61,"ok"])", "invalid length"},
      {R"(["ab","Ann",[],61,"ok","m",-1])", "invalid value"},
      {R"(["ab","Ann",[],61,"ok","m",1.5])", "invalid type"},
      {R"({"sha256":"ab","expertName":"Ann","expertEdits":[],"auditDurationSeconds":61})", "missing field `signatureText`"},
      {R"({"sha256":"ab","sha256":"cd","expertName":"Ann","expertEdits":[],"auditDurationSeconds":1,"signatureText":"s"})",
       "duplicate field `sha256`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto read = [&] { return json::read_text(c.json, read_certificate); };
    if (*c.error == '\0') {
      EXPECT_EQ(read().auditDurationSeconds, 61u);
    } else {
      // A wrongly accepted row is reported without leaving the loop, so the remaining rows still
      // run.
      try {
        read();
        ADD_FAILURE() << "accepted";
      } catch (const json::DecodeError& e) {
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
    }
  }
}

// The input lists its keys in reverse, so the expected order can only come from the writer. A null
// model disappears, the spaces around the name stay, and the accented letter is written unescaped.
TEST(CertifyRequestBody, WritesCompactFieldOrderWithoutAbsentOptionals) {
  CertificatePayload c = json::read_text(
      std::string(R"({"agentModel":null,"signatureText":"Sé\n","auditDurationSeconds":5,"expertEdits":[)") + kEdit +
          R"(],"expertName":" Ann ","sha256":"ab"})",
      read_certificate);
  EXPECT_EQ(serialize_request_body({"msn_abc", "0123456789abcdef", c}),
            R"({"missionId":"msn_abc","expertAddress":"0123456789abcdef","certificate":{"sha256":"ab","expertName":" Ann ",)"
            R"("expertEdits":[{"section":"## A","agentDraft":"d","humanFinal":"h"}],"auditDurationSeconds":5,)"
            R"("signatureText":"Sé\n"}})");
  c.agentModel = "m";
  c.agentDurationMs = 7;
  // The closing brace in the searched text shows that the two optional keys come last.
  EXPECT_NE(serialize_request_body({"msn_abc", "a", c}).find(R"("signatureText":"Sé\n","agentModel":"m","agentDurationMs":7})"),
            std::string::npos);
}

TEST(CertifyResponseBody, ReadsObjectOrShortArrayAndAnswersAllKeys) {
  EXPECT_EQ(response_json(read_certify_response("{}")), Json::parse(R"({"status":null,"delivered":false,"message":null})"));
  // Compared as text, because this row also checks the key order.
  EXPECT_EQ(json::dump_compact(response_json(read_certify_response(R"(["paid",true,"m"])"))),
            R"({"status":"paid","delivered":true,"message":"m"})");
  EXPECT_EQ(read_certify_response(R"(["paid"])").status, "paid");
  EXPECT_THROW(read_certify_response(R"({"status":"a","status":"b"})"), json::DecodeError);
  EXPECT_THROW(read_certify_response(R"([null,false,null,1])"), json::DecodeError);
  EXPECT_THROW(read_certify_response("not json"), json::ParseError);
}

TEST(CertifyEndpoint, TrimsTrailingSlashesOnlyAndKeepsMcp) {
  // All three slashes go, and the one before "missions" comes from the address pattern.
  EXPECT_EQ((CertifyEndpoint{"https://r.example///", "msn_abc"}.url()), "https://r.example/missions/msn_abc/certify");
  EXPECT_EQ((CertifyEndpoint{"https://r.example/mcp", "msn_abc"}.url()), "https://r.example/mcp/missions/msn_abc/certify");
}

}  // namespace
}  // namespace velto::mission_certify
