// The opencode driver: finding `opencode`, the command with its whole per-run
// configuration (permission rules, the vault's MCP server) in OPENCODE_CONFIG_CONTENT,
// and the reading of opencode's JSON events.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai_agents/events.h"
#include "core/json.h"
#include "core/process.h"

namespace velto::opencode_cli {

using ai_agents::AgentRunContext;
using ai_agents::AgentStreamRequest;
using json::Json;

std::string find_binary();  // throws CommandError
ai_agents::AiAgentAvailability check_cli();

// The configuration text given to the child (keys in byte order, compact).
std::string build_config(const AgentStreamRequest& request, const std::string& script);
// The prompt goes after "--", so a prompt starting with "-" is never read as an option.
process::Spec build_command(const std::string& program, const AgentStreamRequest& request);
std::string run_agent_stream(const AgentStreamRequest& request, AgentRunContext& context);

std::optional<std::string> session_id(const Json& value);
std::string event_type(const Json& value);
std::optional<std::string> text_value(const Json& value);
std::optional<std::string> message_value(const Json& value);
std::optional<std::string> tool_id(const Json& value);
std::optional<std::string> tool_name(const Json& value);
const Json* first_json_field(const Json& value, std::string_view first, std::string_view second);
std::optional<std::string> tool_output(const Json& value);
void dispatch_event(const Json& value, AgentRunContext& context);
std::string format_error(std::string_view stderr_text, std::string_view status_text);

}  // namespace velto::opencode_cli
