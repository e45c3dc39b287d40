/*
 * Brings a relay inbox into a vault and sends messages out, as two dispatcher commands. A poll
 * fetches the messages, routes each one by its method to the mission cycle or to the service
 * request ingest, and finally acknowledges in one call the ids whose handler returned true. The
 * handlers share one summary, passed by reference, that collects counts and errors. A message
 * whose handling failed is not acknowledged, so a later poll can meet it again. Sending builds and
 * checks the payload before it reads credentials or contacts the relay.
 */
#include "commands/mission/relay_cmds.h"

#include <filesystem>

#include <fmt/format.h>

#include "a2a/relay_client.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/log.h"
#include "core/text.h"
#include "core/time.h"
#include "lib/dispatcher.h"
#include "mission_cycle/cycle_ingest.h"
#include "mission_cycle/mission_id.h"
#include "mission_inbox/attachments.h"

namespace velto::commands::mission {
namespace {

using json::Json;
constexpr const char* kLog = "velto_lib::commands::mission";

// A blank address counts as not given, but any other is returned untrimmed: " me " stays " me ".
// Without stored credentials the result is "unknown".
std::string expert_address_for(const std::optional<std::string>& given) {
  if (given && !text::trim_view(*given).empty()) return *given;
  auto cred = a2a::read_sync_state();
  return cred ? cred->address : "unknown";
}

// Routes one mission-cycle message; true when it is to be acknowledged.
bool route_cycle(const std::string& vault, const a2a::RelayMessage& m, bool update, PollInboxSummary& s) {
  using Kind = mission_cycle::CycleIngestOutcome::Kind;
  const char* method = update ? "mission/update" : "mission/opened";
  auto out = update ? mission_cycle::ingest_mission_update(vault, m.payload)
                    : mission_cycle::ingest_mission_opened(vault, m.payload);
  // Only Failed keeps the message back. A rejected one is acknowledged too, or it would return
  // with the next poll and be rejected again.
  switch (out.kind) {
    case Kind::Updated: ++s.cycleUpdates; return true;
    case Kind::Opened: ++s.cycleOpened; return true;
    case Kind::AlreadySeen: ++s.already_existed; return true;
    case Kind::Rejected: ++s.cycleRejected; return true;
    case Kind::Ignored:
      log::info(kLog, "[a2a_poll_inbox] {} {} skipped: {}", method, m.id, out.text);
      ++s.ignored;
      return true;
    case Kind::Failed: s.errors.push_back(fmt::format("{} {}: {}", method, m.id, out.text)); return false;
  }
  // Reached just when kind holds none of the listed values; the message then stays unacknowledged.
  return false;
}

// Returns nothing on purpose: the note is already written, so a failed download is reported but
// does not hold back the acknowledgement. A repeat of the message would count as already existing
// and not get here.
void attachment_phase(const std::string& vault, const mission_inbox::ServiceRequestParams& p,
                      const std::string& note, PollInboxSummary& s, const RelayCalls& calls) {
  if (p.attachments.empty()) return;
  std::vector<std::string> failures;
  for (const auto& r :
       mission_inbox::download_mission_attachments(vault, p, calls.value_or(mission_inbox::download_client()))) {
    // One failed file does not stop the others. The summary gets the error with the mission id in
    // front, the note gets it bare.
    if (r.ok) continue;
    s.errors.push_back(fmt::format("{}: {}", p.missionId, r.error));
    failures.push_back(r.error);
  }
  if (failures.empty()) return;
  // The caller does not guard this step, so an exception from here would end the poll before its
  // acknowledgement.
  try {
    mission_inbox::append_attachment_errors_to_note(note, failures);
  } catch (const std::exception& e) {
    s.errors.push_back(fmt::format("{}: could not record attachment errors: {}", p.missionId, e.what()));
  }
}

// Routes one service request; true when it is to be acknowledged.
bool route_request(const std::string& vault, const a2a::RelayMessage& m, const std::string& expert,
                   const std::string& paid_at, mission_inbox::VaultFolders& folders, PollInboxSummary& s,
                   const RelayCalls& calls) {
  // Payloads that do not read as a request are acknowledged and counted as ignored; trying them
  // again would change nothing.
  auto env = parse_envelope(m.payload);
  if (!env) {
    log::info(kLog, "[a2a_poll_inbox] ignoring message {} (not a service/request envelope)", m.id);
    ++s.ignored;
    return true;
  }
  // Stops other methods whose params happen to read as a request, such as service/inquiry, and ids
  // that are not valid mission ids.
  if (env->method != "service/request" || !mission_cycle::is_valid_mission_id(env->params.missionId)) {
    log::info(kLog, "[a2a_poll_inbox] ignoring message {} (not a mission_id=msn_* envelope)", m.id);
    ++s.ignored;
    return true;
  }
  using Kind = mission_inbox::IngestOutcome::Kind;
  mission_inbox::IngestOutcome out;
  // An exception costs this one message: it is reported and left for another poll, while the rest
  // of the inbox is still handled.
  try {
    out = mission_inbox::ingest_mission_envelope(vault, *env, expert, paid_at, folders);
  } catch (const std::exception& e) {
    s.errors.push_back(fmt::format("ingest {}: {}", env->params.missionId, e.what()));
    return false;
  }
  switch (out.kind) {
    case Kind::Ingested:
      ++s.ingested;
      // For an ingested message out.text is the note's path; for an ignored one it is the reason.
      attachment_phase(vault, env->params, out.text, s, calls);
      return true;
    case Kind::AlreadyExisted: ++s.already_existed; return true;
    case Kind::Ignored:
      log::info(kLog, "[a2a_poll_inbox] message {} skipped: {}", m.id, out.text);
      ++s.ignored;
      return true;
  }
  return false;
}

// A blank value is left out instead of being sent as an empty string; others are sent trimmed.
void push_optional_param(Json& params, const char* key, std::string_view value) {
  std::string t = text::trim(value);
  if (!t.empty()) params[key] = t;
}

// Turns a relay error into the command error that callers see. Being noreturn, it can end a catch
// block in a function that must return a value.
[[noreturn]] void fail_a2a(const a2a::A2AError& e) { throw CommandError(e.what()); }

// Registration happens when this namespace-scope object is constructed, during static
// initialisation. The app's relay settings are passed on, so a test can set them.
const lib::CommandRegistrar poll_cmd("a2a_poll_inbox", [](lib::Context& c) -> Json {
  return to_json(poll_inbox_command(c.args.text("vaultPath"), c.args.opt_text("expertAddress"), c.app.relay_calls));
});

const lib::CommandRegistrar send_cmd("a2a_send_outbound_message", [](lib::Context& c) -> Json {
  return send_outbound_message(c.args.read_record("request", read_outbound_request), c.app.relay_calls);
});

}  // namespace

Json to_json(const PollInboxSummary& s) {
  return Json{{"ingested", s.ingested},         {"cycleUpdates", s.cycleUpdates},
              {"cycleOpened", s.cycleOpened},   {"cycleRejected", s.cycleRejected},
              {"already_existed", s.already_existed}, {"ignored", s.ignored},
              {"errors", s.errors},             {"acked", s.acked}};
}

std::optional<mission_inbox::ServiceRequestEnvelope> parse_envelope(const Json& payload) {
  auto method = json::string_member(payload, "method");
  const Json* params = json::find_member(payload, "params");
  if (!method || !params) return std::nullopt;
  // Params that do not decode yield nothing instead of an exception, so one malformed message
  // cannot end the poll.
  try {
    return mission_inbox::ServiceRequestEnvelope{*method, mission_inbox::read_service_request_params(*params)};
  } catch (const json::DecodeError&) {
    return std::nullopt;
  }
}

PollInboxSummary poll_inbox_command(const std::string& vault, const std::optional<std::string>& expert_address,
                                    const RelayCalls& calls) {
  const a2a::RelayClient relay = calls.value_or(a2a::relay_client());
  // With an error code, a path that cannot be examined gives false instead of throwing, and is
  // reported like a missing one. The check precedes the first relay call.
  std::error_code ec;
  if (!std::filesystem::is_directory(vault, ec)) fail("Vault path does not exist: {}", vault);
  std::vector<a2a::RelayMessage> messages;
  // Nothing has been handled yet, so this failure ends the command, unlike the later ones, which
  // go into the summary.
  try {
    messages = a2a::poll_inbox(relay);
  } catch (const a2a::A2AError& e) {
    fail_a2a(e);
  }
  const std::string expert = expert_address_for(expert_address);
  const std::string paid_at = time::now_plus_offset();  // one time for the whole poll
  PollInboxSummary s;
  mission_inbox::VaultFolders folders{.list_inbox = true};  // looked at once per poll, not once per request
  std::vector<std::string> ack;
  for (const auto& m : messages) {
    auto name = json::string_member(m.payload, "method");
    // The comparison is exact: "Mission/Update" goes to route_request and is ignored there.
    bool done = name && *name == "mission/update"   ? route_cycle(vault, m, true, s)
                : name && *name == "mission/opened" ? route_cycle(vault, m, false, s)
                                                    : route_request(vault, m, expert, paid_at, folders, s, calls);
    // Ids are not made unique: one that occurs twice in the inbox is handled twice and listed
    // twice.
    if (done) ack.push_back(m.id);
  }
  try {
    // The notes are on disk by now, so a failed acknowledgement is only reported. If the messages
    // come again, their requests count as already existing.
    s.acked = a2a::ack_messages(ack, relay);
  } catch (const a2a::A2AError& e) {
    s.errors.push_back(fmt::format("ack: {}", e.what()));
    s.acked = 0;
  }
  return s;
}

const char* json_rpc_method(OutboundA2AMethod m) {
  switch (m) {
    case OutboundA2AMethod::Inquiry: return "service/inquiry";
    case OutboundA2AMethod::Request: return "service/request";
    case OutboundA2AMethod::Invite: return "service/invite";
  }
  // For a value outside the enumerators, which a cast could produce.
  return "";
}

A2AOutboundMessageRequest read_outbound_request(const Json& value) {
  using json::RecordReader;
  // The names are also the positions for the array form. It may stop early: ["x", "inquiry", "",
  // "brief"] sets the first four and leaves the rest at their defaults.
  RecordReader f(value, "A2AOutboundMessageRequest",
                 {{"recipientAddress"}, {"method"}, {"subject"}, {"briefMarkdown"}, {"contextMarkdown"},
                  {"contactName"}, {"sourceNotePath"}, {"missionId"}, {"serviceName"}, {"scopeSummary"},
                  {"unitOfWork"}, {"pricingTier"}, {"deliverableExpected"}, {"dueDate"}, {"priceEur"}},
                 RecordReader::Arrays::MayEndShort);
  A2AOutboundMessageRequest r;
  r.recipientAddress = f.req_string("recipientAddress");
  std::string m = f.req_string("method");
  // Matches case exactly, so "Request" is refused.
  if (m == "inquiry") r.method = OutboundA2AMethod::Inquiry;
  else if (m == "request") r.method = OutboundA2AMethod::Request;
  else if (m == "invite") r.method = OutboundA2AMethod::Invite;
  else throw json::DecodeError(fmt::format("unknown variant `{}`, expected one of `inquiry`, `request`, `invite`", m));
  const std::pair<const char*, std::string*> texts[] = {
      {"subject", &r.subject},         {"briefMarkdown", &r.briefMarkdown},
      {"contextMarkdown", &r.contextMarkdown}, {"contactName", &r.contactName},
      {"sourceNotePath", &r.sourceNotePath},   {"missionId", &r.missionId},
      {"serviceName", &r.serviceName}, {"scopeSummary", &r.scopeSummary},
      {"unitOfWork", &r.unitOfWork},   {"pricingTier", &r.pricingTier},
      {"deliverableExpected", &r.deliverableExpected}, {"dueDate", &r.dueDate}};
  // An absent text becomes empty, while an explicit null is a decoding error.
  for (auto [name, field] : texts) *field = f.string_or_empty(name);
  // Kept as a double, so a price of 150 is sent as 150.0.
  if (const Json* price = f.get("priceEur")) r.priceEur = json::as_f64(*price);
  return r;
}

Json build_outbound_json_rpc_payload(const A2AOutboundMessageRequest& r, const std::string& id) {
  // The recipient is checked first, so it is the one named when both are blank. It is not part of
  // the payload, which is why send_outbound_message passes it separately.
  if (text::trim_view(r.recipientAddress).empty()) throw CommandError("Recipient address is required.");
  std::string brief = text::trim(r.briefMarkdown);
  if (brief.empty()) throw CommandError("Brief is required.");
  Json params = Json::object();
  params["briefMarkdown"] = brief;
  push_optional_param(params, "subject", r.subject);
  push_optional_param(params, "contextMarkdown", r.contextMarkdown);
  push_optional_param(params, "contactName", r.contactName);
  push_optional_param(params, "sourceNotePath", r.sourceNotePath);
  push_optional_param(params, "missionId", r.missionId);
  push_optional_param(params, "serviceName", r.serviceName);
  push_optional_param(params, "scopeSummary", r.scopeSummary);
  push_optional_param(params, "unitOfWork", r.unitOfWork);
  push_optional_param(params, "pricingTier", r.pricingTier);
  push_optional_param(params, "deliverableExpected", r.deliverableExpected);
  push_optional_param(params, "dueDate", r.dueDate);
  if (r.priceEur) params["priceEur"] = *r.priceEur;
  // Sorting makes the text independent of the order in which the params were added above.
  return json::sorted(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", json_rpc_method(r.method)}, {"params", params}});
}

Json send_outbound_message(const A2AOutboundMessageRequest& r, const RelayCalls& calls) {
  // The relay call and the answer use this form: " AbC123 " becomes "abc123".
  std::string recipient = text::ascii_lower(text::trim(r.recipientAddress));
  // Built before the credentials are read, so a blank recipient or brief is reported even when no
  // relay is configured.
  Json payload = build_outbound_json_rpc_payload(r, ids::uuid_v4());
  auto cred = a2a::read_sync_state();
  if (!cred) throw CommandError(a2a::A2AError::not_configured(a2a::MISSING_CREDENTIALS).what());
  try {
    Json answer = a2a::send_message(*cred, recipient, payload, calls.value_or(a2a::relay_client()));
    return Json{{"method", json_rpc_method(r.method)}, {"recipientAddress", recipient}, {"relayResponse", answer}};
  } catch (const a2a::A2AError& e) {
    fail_a2a(e);
  }
}

}  // namespace velto::commands::mission
