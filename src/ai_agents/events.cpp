#include "ai_agents/events.h"

#include <array>

#include <fmt/format.h>

namespace velto::ai_agents {
namespace {

constexpr std::array<std::string_view, 5> kAgentNames{"claude_code", "codex", "opencode", "pi", "gemini"};

std::string variants(std::string_view a, std::string_view b, std::string_view c = {},
                     std::string_view d = {}, std::string_view e = {}) {
  std::string out = fmt::format("`{}`, `{}`", a, b);
  for (auto x : {c, d, e})
    if (!x.empty()) out += fmt::format(", `{}`", x);
  return out;
}

}  // namespace

std::string_view to_string(AiAgentId id) { return kAgentNames[static_cast<std::size_t>(id)]; }

AiAgentId read_agent_id(const Json& v) {
  if (!v.is_string()) json::type_mismatch(v, "a known agent id");
  auto s = v.get<std::string>();
  for (std::size_t i = 0; i < kAgentNames.size(); ++i)
    if (s == kAgentNames[i]) return static_cast<AiAgentId>(i);
  throw json::DecodeError(fmt::format("unknown variant `{}`, expected one of {}", s,
                                      variants("claude_code", "codex", "opencode", "pi", "gemini")));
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

StreamEvent StreamEvent::init(std::string session_id) {
  StreamEvent e;
  e.kind = Kind::Init;
  e.session_id = std::move(session_id);
  return e;
}
StreamEvent StreamEvent::text_delta(std::string text) {
  StreamEvent e;
  e.kind = Kind::TextDelta;
  e.text = std::move(text);
  return e;
}
StreamEvent StreamEvent::thinking_delta(std::string text) {
  StreamEvent e;
  e.kind = Kind::ThinkingDelta;
  e.text = std::move(text);
  return e;
}
StreamEvent StreamEvent::tool_start(std::string name, std::string id, std::optional<std::string> input) {
  StreamEvent e;
  e.kind = Kind::ToolStart;
  e.tool_name = std::move(name);
  e.tool_id = std::move(id);
  e.input = std::move(input);
  return e;
}
StreamEvent StreamEvent::tool_done(std::string id, std::optional<std::string> output) {
  StreamEvent e;
  e.kind = Kind::ToolDone;
  e.tool_id = std::move(id);
  e.output = std::move(output);
  return e;
}
StreamEvent StreamEvent::result(std::string text, std::string session_id) {
  StreamEvent e;
  e.kind = Kind::Result;
  e.text = std::move(text);
  e.session_id = std::move(session_id);
  return e;
}
StreamEvent StreamEvent::error(std::string message) {
  StreamEvent e;
  e.kind = Kind::Error;
  e.message = std::move(message);
  return e;
}
StreamEvent StreamEvent::completion(std::string model, std::uint64_t duration_ms) {
  StreamEvent e;
  e.kind = Kind::Completion;
  e.model = std::move(model);
  e.duration_ms = duration_ms;
  return e;
}
StreamEvent StreamEvent::done() { return StreamEvent{}; }

std::string_view kind_name(StreamEvent::Kind kind) {
  static constexpr std::array<std::string_view, 9> names{
      "Init", "TextDelta", "ThinkingDelta", "ToolStart", "ToolDone", "Result", "Error", "Completion", "Done"};
  return names[static_cast<std::size_t>(kind)];
}

Json StreamEvent::to_json() const {
  Json j = Json::object();
  j["kind"] = std::string(kind_name(kind));
  switch (kind) {
    case Kind::Init: j["session_id"] = session_id; break;
    case Kind::TextDelta:
    case Kind::ThinkingDelta: j["text"] = text; break;
    case Kind::ToolStart:
      j["tool_name"] = tool_name;
      j["tool_id"] = tool_id;
      if (input) j["input"] = *input;
      break;
    case Kind::ToolDone:
      j["tool_id"] = tool_id;
      if (output) j["output"] = *output;
      break;
    case Kind::Result:
      j["text"] = text;
      j["session_id"] = session_id;
      break;
    case Kind::Error: j["message"] = message; break;
    case Kind::Completion:
      j["model"] = model;
      j["duration_ms"] = duration_ms;
      break;
    case Kind::Done: break;
  }
  return j;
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
    completion_sent_ = true;
    auto elapsed = std::chrono::steady_clock::now() - started_;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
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
  j["claude_code"] = claude_code.to_json();
  j["codex"] = codex.to_json();
  j["opencode"] = opencode.to_json();
  j["pi"] = pi.to_json();
  j["gemini"] = gemini.to_json();
  return j;
}

}  // namespace velto::ai_agents
