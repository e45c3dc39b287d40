/*
 * Reads the front end's run request from JSON, guards the event stream of a run and writes agent
 * availability back as JSON. Decoding is strict about values: a wrong type or an unknown variant
 * throws json::DecodeError. During a run, drivers send their events through AgentRunContext, which
 * passes them to the sink and puts a Completion in front of the first Done.
 */
#include "ai_agents/events.h"

#include <fmt/format.h>

#include "ai_agents/driver.h"

namespace velto::ai_agents {
namespace {

// Takes two names or more; empty ones are left out, so two arguments give "`safe`, `power_user`".
std::string variants(std::string_view a, std::string_view b, std::string_view c = {},
                     std::string_view d = {}, std::string_view e = {}) {
  std::string out = fmt::format("`{}`, `{}`", a, b);
  for (auto x : {c, d, e})
    if (!x.empty()) out += fmt::format(", `{}`", x);
  return out;
}

}  // namespace

AiAgentId read_agent_id(const Json& v) {
  if (!v.is_string()) json::type_mismatch(v, "a known agent id");
  auto s = v.get<std::string>();
  if (find_agent_driver(s)) return s;
  // Built from the registered drivers, so the message names a new driver without a change here.
  std::string ids;
  for (const auto* d : agent_drivers()) ids += (ids.empty() ? "`" : ", `") + d->id + "`";
  throw json::DecodeError(fmt::format("unknown variant `{}`, expected one of {}", s, ids));
}

std::string_view to_string(AiAgentPermissionMode mode) {
  return mode == AiAgentPermissionMode::Safe ? "safe" : "power_user";
}

AiAgentPermissionMode read_permission_mode(const Json& v) {
  if (!v.is_string()) json::type_mismatch(v, "a permission mode");
  auto s = v.get<std::string>();
  if (s == "safe") return AiAgentPermissionMode::Safe;
  if (s == "power_user") return AiAgentPermissionMode::PowerUser;
  throw json::DecodeError(fmt::format("unknown variant `{}`, expected {}", s, variants("safe", "power_user")));
}

// Fields are read in this order, so a record with several faults reports the first. An absent
// permission_mode stays unset, and the choice of a default is left to the caller.
AiAgentStreamRequest read_ai_agent_stream_request(const Json& v) {
  json::RecordReader r(v, "AiAgentStreamRequest",
                       {"agent", "message", "system_prompt", "vault_path", "permission_mode", "event_name"});
  AiAgentStreamRequest req;
  req.agent = read_agent_id(r.require("agent"));
  req.message = r.req_string("message");
  req.system_prompt = r.opt_string("system_prompt");
  req.vault_path = r.req_string("vault_path");
  if (const Json* m = r.get("permission_mode")) req.permission_mode = read_permission_mode(*m);
  req.event_name = r.opt_string("event_name");
  return req;
}

std::optional<AiAgentStreamEvent> map_claude_event(const ClaudeStreamEvent& event) {
  if (event.kind != StreamEvent::Kind::Result) return event;
  if (event.text.empty()) return std::nullopt;
  return StreamEvent::text_delta(event.text);
}

AgentRunContext::AgentRunContext(AiAgentEventSink sink, std::string agent,
                                 std::chrono::steady_clock::time_point started)
    : sink_(std::move(sink)), agent_(std::move(agent)), started_(started) {}

void AgentRunContext::send(AiAgentStreamEvent event) {
  if (event.kind == StreamEvent::Kind::Done && !completion_sent_) {
    // Set before the sink is called, so a Done sent from inside the sink cannot add a second
    // Completion.
    completion_sent_ = true;
    auto elapsed = std::chrono::steady_clock::now() - started_;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Part milliseconds are cut off, and a start time that lies in the future counts as 0 rather
    // than wrapping to a huge unsigned number.
    if (sink_) sink_(StreamEvent::completion(agent_, static_cast<std::uint64_t>(ms < 0 ? 0 : ms)));
  }
  if (sink_) sink_(std::move(event));
}

Json AiAgentAvailability::to_json() const {
  Json j = Json::object();
  j["installed"] = installed;
  j["version"] = json::opt(version);
  return j;
}

Json AiAgentsStatus::to_json() const {
  Json j = Json::object();
  // Json keeps insertion order, so the agents appear in the order of the vector.
  for (const auto& [id, availability] : agents) j[id] = availability.to_json();
  return j;
}

}  // namespace velto::ai_agents
