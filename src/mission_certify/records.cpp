/*
 * Converts the certification records between JSON and their structs, and builds the address that a
 * request goes to. A certificate passes through here in both directions: read_certificate fills
 * the struct, and certificate_json turns it back into the object that serialize_request_body nests
 * in the request. The relay's answer is read into a CertifyResponseBody, the struct that the note
 * rewrite takes its status from.
 */
#include "mission_certify/records.h"

namespace velto::mission_certify {
namespace {

using json::Json;
using json::RecordReader;

ExpertEdit read_edit(const Json& v) {
  RecordReader f(v, "ExpertEdit", {{"section"}, {"agentDraft"}, {"humanFinal"}}, RecordReader::Arrays::Exact);
  // A braced list is evaluated from left to right, so the fields are read in this order, which
  // must match the order of ExpertEdit's members.
  return {f.req_string("section"), f.req_string("agentDraft"), f.req_string("humanFinal")};
}

}  // namespace

CertificatePayload read_certificate(const Json& value) {
  RecordReader f(value, "CertificatePayload",
                 {{"sha256"},
                  {"expertName"},
                  {"expertEdits"},
                  {"auditDurationSeconds"},
                  {"signatureText"},
                  {"agentModel"},
                  {"agentDurationMs"}},
                 RecordReader::Arrays::MayEndShort);
  CertificatePayload c;
  c.sha256 = f.req_string("sha256");
  c.expertName = f.req_string("expertName");
  const Json& edits = f.require("expertEdits");
  // The type is checked before the loop, which would otherwise run over whatever value the key
  // holds.
  if (!edits.is_array()) json::type_mismatch(edits, "a sequence");
  for (const auto& e : edits) c.expertEdits.push_back(read_edit(e));
  c.auditDurationSeconds = json::as_u64(f.require("auditDurationSeconds"));
  c.signatureText = f.req_string("signatureText");
  c.agentModel = f.opt_string("agentModel");
  // Without a value the field stays unset, and the trace then has no duration line.
  if (const Json* ms = f.get("agentDurationMs")) c.agentDurationMs = json::as_u64(*ms);
  return c;
}

Json certificate_json(const CertificatePayload& c) {
  Json edits = Json::array();
  for (const auto& e : c.expertEdits)
    edits.push_back(Json{{"section", e.section}, {"agentDraft", e.agentDraft}, {"humanFinal", e.humanFinal}});
  Json out{{"sha256", c.sha256},
           {"expertName", c.expertName},
           {"expertEdits", std::move(edits)},
           {"auditDurationSeconds", c.auditDurationSeconds},
           {"signatureText", c.signatureText}};
  // An unset model or duration adds no key, unlike in response_json, which writes its three keys
  // in every case.
  if (c.agentModel) out["agentModel"] = *c.agentModel;
  if (c.agentDurationMs) out["agentDurationMs"] = *c.agentDurationMs;
  return out;
}

std::string serialize_request_body(const CertifyRequestBody& body) {
  return json::dump_compact(Json{{"missionId", body.missionId},
                                 {"expertAddress", body.expertAddress},
                                 {"certificate", certificate_json(body.certificate)}});
}

CertifyResponseBody read_certify_response(std::string_view text) {
  return json::read_text(text, [](const Json& v) {
    RecordReader f(v, "CertifyResponseBody", {{"status"}, {"delivered"}, {"message"}},
                   RecordReader::Arrays::MayEndShort);
    // A missing delivered counts as false, but status and message stay optional: status_value must
    // tell a missing status, which becomes "certified", from an empty one, which is kept.
    return CertifyResponseBody{f.opt_string("status"), f.opt_bool("delivered").value_or(false),
                               f.opt_string("message")};
  });
}

Json response_json(const CertifyResponseBody& r) {
  return Json{{"status", json::opt(r.status)}, {"delivered", r.delivered}, {"message", json::opt(r.message)}};
}

// Drops all trailing slashes from a view, leaving base itself as it is: "x//" and "msn_abc" give
// "x/missions/msn_abc/certify".
std::string CertifyEndpoint::url() const {
  std::string_view b = base;
  while (!b.empty() && b.back() == '/') b.remove_suffix(1);
  return std::string(b) + "/missions/" + mission_id + "/certify";
}

}  // namespace velto::mission_certify
