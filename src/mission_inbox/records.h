// The records of a client's service request, as read from a "service/request" message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::mission_inbox {

struct MissionClient {
  std::string email;
};

struct MissionAttachmentPayload {
  std::string name;
  std::optional<std::string> mime_type;
  std::optional<std::uint64_t> size_bytes;
  std::optional<std::string> url;
};

struct ServiceRequestParams {
  std::string missionId;
  std::string serviceName;
  std::string serviceSlug;
  std::string requestSummary;
  std::string desiredOutcome;
  std::string scopeSummary;
  std::string unitOfWork;
  std::string pricingTier;
  std::string deliverableExpected;
  std::string dueDate;
  std::string briefMarkdown;
  std::string paymentIntentId;
  std::vector<MissionAttachmentPayload> attachments;
  MissionClient client;
  double priceEur = 0;
};

// Object (exact keys, six of them also in snake case but never both spellings, unknown
// keys skipped) or positional array (trailing optional fields may be left out). A text
// field must be a string, also when optional: null is refused. Throws json::DecodeError.
ServiceRequestParams read_service_request_params(const json::Json& value);

}  // namespace velto::mission_inbox
