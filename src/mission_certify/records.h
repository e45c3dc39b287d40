// The certification's records: the certificate the expert signs off, the request body
// that is signed and sent to the relay, the relay's answer, and the certify address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velto::mission_certify {

struct ExpertEdit {
  std::string section;
  std::string agentDraft;
  std::string humanFinal;
};

struct CertificatePayload {
  std::string sha256;
  std::string expertName;
  std::vector<ExpertEdit> expertEdits;
  std::uint64_t auditDurationSeconds = 0;
  std::string signatureText;
  std::optional<std::string> agentModel;
  std::optional<std::uint64_t> agentDurationMs;
};

// An object (exact keys, unknown ones skipped, null = absent) or an array of 5 to 7
// values in field order; an edit as an object or an array of exactly 3 texts. Throws
// json::DecodeError.
CertificatePayload read_certificate(const json::Json& value);
// Keys in field order, the two optional ones left out when absent.
json::Json certificate_json(const CertificatePayload& certificate);

struct CertifyRequestBody {
  std::string missionId;
  std::string expertAddress;
  CertificatePayload certificate;
};
// The compact bytes that are both signed and sent. Throws json::Json::exception.
std::string serialize_request_body(const CertifyRequestBody& body);

struct CertifyResponseBody {
  std::optional<std::string> status;
  bool delivered = false;
  std::optional<std::string> message;
};
// The relay's answer text: an object (a repeated key refused) or an array of up to three
// values. Throws json::ParseError or json::DecodeError.
CertifyResponseBody read_certify_response(std::string_view text);
// All three keys in order, an absent text as null.
json::Json response_json(const CertifyResponseBody& response);

struct CertifyEndpoint {
  std::string base;
  std::string mission_id;
  // "{base}/missions/{id}/certify", every trailing "/" of the base removed first. The
  // identifier rule keeps the id URL-safe.
  std::string url() const;
};

}  // namespace velto::mission_certify
