// The Claude Code driver: finding `claude`, the agent run (print mode on the active vault,
// the vault's MCP server inline, tools limited by the permission mode), the plain chat
// turn that continues a session, and the reading of claude's stream-json output.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_agents/events.h"
#include "core/json.h"
#include "core/process.h"

namespace velto::claude_cli {

using ai_agents::AgentRunContext;
using ai_agents::AgentStreamRequest;
using ai_agents::AiAgentAvailability;
using ai_agents::ClaudeStreamEvent;
using json::Json;

// The path of `claude`, or CommandError with the not-executable or not-found text.
std::string find_claude_binary();
AiAgentAvailability check_cli();

// The argument list of an agent run (throws CommandError when the MCP script is not found).
// Here and in a chat turn the message comes last, after "--", so no text is read as an option.
std::vector<std::string> build_agent_args(const AgentStreamRequest& request);
// A ready command: PATH prepared, CLAUDECODE removed, stdin empty, output piped.
process::Spec build_claude_command(const std::string& program, std::vector<std::string> args,
                                   std::optional<std::string> working_folder);
// One agent run; gives the session id (possibly empty).
std::string run_agent_stream(const AgentStreamRequest& request, AgentRunContext& context);

// The request of a chat turn (snake_case keys).
struct ChatStreamRequest {
  std::string message;
  std::optional<std::string> system_prompt;
  std::optional<std::string> session_id;
};
ChatStreamRequest read_chat_stream_request(const Json& v);  // throws json::DecodeError
std::vector<std::string> build_chat_args(const ChatStreamRequest& request);
using ClaudeEventSink = std::function<void(ClaudeStreamEvent)>;
// One chat turn; events go out unchanged (Result included, no Completion); gives the session id.
std::string run_chat_stream(const ChatStreamRequest& request, const ClaudeEventSink& on_event);

// Per-run state of the stream reader.
struct ClaudeStreamState {
  std::string session_id;
  std::optional<std::string> current_tool_id;
  std::map<std::string, std::string> partial_tool_inputs;
  bool text_emitted = false;
};

// Turns one output line into zero or more events.
void dispatch_event(const Json& line, ClaudeStreamState& state, const ClaudeEventSink& on_event);
void emit_text_delta(const std::string& text, ClaudeStreamState& state, const ClaudeEventSink& on_event);
std::optional<std::string> format_tool_input(const Json& input, const ClaudeStreamState& state,
                                             const std::string& tool_id);
std::optional<std::string> extract_tool_result_text(const Json& line);
// The message of a failed run: the sign-in hint, the first lines of stderr, or the status.
std::string format_failed_claude_exit(std::string_view stderr_text, std::string_view status_text);

}  // namespace velto::claude_cli
