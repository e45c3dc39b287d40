// The records every agent run shares: which agent runs, how far it may act, the request
// that starts a run, the event stream each driver produces (the events themselves are the
// shared AI stream records; the Claude driver's own events map onto the common ones), and
// the availability of the installed agent programs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai_stream/events.h"
#include "core/json.h"

namespace velto::ai_agents {

using json::Json;

// The agent program of a run, as written: "claude_code", "codex", "opencode", "pi",
// "gemini" (the ids of the registered drivers, `ai_agents/driver.h`).
using AiAgentId = std::string;
inline constexpr const char* kDefaultAgentId = "claude_code";
// Throws json::DecodeError for anything but a registered driver's id.
AiAgentId read_agent_id(const Json& v);

// "safe": no shell commands; "power_user": shell commands too.
enum class AiAgentPermissionMode { Safe, PowerUser };
std::string_view to_string(AiAgentPermissionMode mode);
AiAgentPermissionMode read_permission_mode(const Json& v);

// The front-end's request for one run (snake_case keys; unknown keys ignored).
struct AiAgentStreamRequest {
  AiAgentId agent = kDefaultAgentId;
  std::string message;
  std::optional<std::string> system_prompt;
  std::string vault_path;
  std::optional<AiAgentPermissionMode> permission_mode;
  std::optional<std::string> event_name;
};
// Throws json::DecodeError with the reader's message.
AiAgentStreamRequest read_ai_agent_stream_request(const Json& v);

// What the dispatcher hands to one driver: the vault already checked, the mode decided.
struct AgentStreamRequest {
  std::string message;
  std::string vault_path;
  std::optional<std::string> system_prompt;
  AiAgentPermissionMode permission_mode = AiAgentPermissionMode::Safe;
  bool power_user() const { return permission_mode == AiAgentPermissionMode::PowerUser; }
};

// One event of a run. The common stream (`AiAgentStreamEvent`) uses every kind but
// Result; the Claude chat stream (`ClaudeStreamEvent`) uses every kind but Completion.
using ai_stream::StreamEvent;
using ai_stream::kind_name;
using AiAgentStreamEvent = StreamEvent;
using ClaudeStreamEvent = StreamEvent;

// Receives the events of one run, on the run's thread, one at a time.
using AiAgentEventSink = ai_stream::EventSink;

// A Claude event as a common event: Result with text becomes TextDelta, an empty
// Result nothing; every other kind passes as it is.
std::optional<AiAgentStreamEvent> map_claude_event(const ClaudeStreamEvent& event);

// The run context every driver sends its events through: before the first Done it adds
// the run's one Completion (model = the agent label, whole milliseconds since the start).
class AgentRunContext {
 public:
  AgentRunContext(AiAgentEventSink sink, std::string agent,
                  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());
  void send(AiAgentStreamEvent event);
  bool completion_sent() const { return completion_sent_; }
  const std::string& agent() const { return agent_; }

 private:
  AiAgentEventSink sink_;
  std::string agent_;
  std::chrono::steady_clock::time_point started_;
  bool completion_sent_ = false;
};

// Whether one agent program is installed; "version" is always written (null when unknown).
struct AiAgentAvailability {
  bool installed = false;
  std::optional<std::string> version;
  Json to_json() const;
};

// Each registered agent's availability, in the drivers' order.
struct AiAgentsStatus {
  std::vector<std::pair<AiAgentId, AiAgentAvailability>> agents;
  Json to_json() const;
};

}  // namespace velto::ai_agents
