// The pi driver: finding `pi` (which, the login shells with an interactive retry, the
// install folders), the per-run agent folder with its MCP adapter configuration, the
// command, and the reading of pi's JSON output.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ai_agents/events.h"
#include "core/json.h"
#include "core/process.h"

namespace velto::pi_cli {

using ai_agents::AgentRunContext;
using ai_agents::AgentStreamRequest;

// How long one login-shell lookup may take before it is killed: a shell whose start-up
// files wait for input must not hold up the search.
inline constexpr std::chrono::milliseconds kShellLookupTimeout{10000};

std::string find_binary();  // throws CommandError
ai_agents::AiAgentAvailability check_cli();

// The safe mode's tool list for pi: everything but the shell.
inline constexpr std::string_view kSafeTools = "read,edit,write,grep,find,ls";

// Writes "mcp.json" into the run's private agent folder and gives the command.
process::Spec build_command(const std::string& program, const AgentStreamRequest& request,
                            const std::string& agent_folder);
std::string run_agent_stream(const AgentStreamRequest& request, AgentRunContext& context);

std::optional<std::string> session_id(const json::Json& line);
void dispatch_event(const json::Json& line, AgentRunContext& context);
std::string format_error(std::string_view stderr_text, std::string_view status_text);

}  // namespace velto::pi_cli
