// The relay commands: the inbox poll (routing, ingest, attachments, acknowledgement) and
// the outbound message. The pieces are public for tests and the benchmark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/http_call.h"
#include "core/json.h"
#include "mission_inbox/ingest.h"

namespace velto::commands::mission {

struct PollInboxSummary {
  std::uint64_t ingested = 0, cycleUpdates = 0, cycleOpened = 0, cycleRejected = 0, already_existed = 0, ignored = 0;
  std::vector<std::string> errors;
  std::uint64_t acked = 0;
};
json::Json to_json(const PollInboxSummary& s);

// Nothing unless the payload has a string `method` and `params` that read as a request.
std::optional<mission_inbox::ServiceRequestEnvelope> parse_envelope(const json::Json& payload);

// The settings a test gives the relay calls (lib::AppState::relay_calls); nothing: each
// family's defaults.
using RelayCalls = std::optional<http::CallSettings>;

// The whole poll; throws CommandError before any message is handled.
PollInboxSummary poll_inbox_command(const std::string& vault, const std::optional<std::string>& expert_address,
                                    const RelayCalls& calls = std::nullopt);

enum class OutboundA2AMethod { Inquiry, Request, Invite };

struct A2AOutboundMessageRequest {
  std::string recipientAddress;
  OutboundA2AMethod method = OutboundA2AMethod::Inquiry;
  std::string subject, briefMarkdown, contextMarkdown, contactName, sourceNotePath, missionId, serviceName,
      scopeSummary, unitOfWork, pricingTier, deliverableExpected, dueDate;
  std::optional<double> priceEur;
};
// Object or array of up to 15 values; throws json::DecodeError.
A2AOutboundMessageRequest read_outbound_request(const json::Json& value);
const char* json_rpc_method(OutboundA2AMethod method);
// The JSON-RPC payload, keys in byte order; throws CommandError for a blank recipient or brief.
json::Json build_outbound_json_rpc_payload(const A2AOutboundMessageRequest& request, const std::string& id);
// Checks, builds, sends; the answer {method, recipientAddress, relayResponse}.
json::Json send_outbound_message(const A2AOutboundMessageRequest& request, const RelayCalls& calls = std::nullopt);

}  // namespace velto::commands::mission
