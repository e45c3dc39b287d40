// The Gemini CLI driver: finding `gemini`, the per-run settings file that registers the
// vault's MCP server (and withholds the shell tool in safe mode), the headless command,
// and the reading of gemini's stream-json output.
#pragma once

#include <string>
#include <string_view>

#include "ai_agents/events.h"
#include "core/json.h"
#include "core/process.h"

namespace velto::gemini_cli {

using ai_agents::AgentRunContext;
using ai_agents::AgentStreamRequest;

std::string find_binary();  // throws CommandError
ai_agents::AiAgentAvailability check_cli();

// Writes "settings.json" into the run's private folder and gives the command; the prompt
// goes as "--prompt=TEXT", so a text starting with "-" is never read as an option.
process::Spec build_command(const std::string& program, const AgentStreamRequest& request,
                            const std::string& settings_folder);
std::string run_agent_stream(const AgentStreamRequest& request, AgentRunContext& context);
void dispatch_gemini_event(const json::Json& line, AgentRunContext& context);
std::string format_gemini_error(std::string_view stderr_text, std::string_view status_text);

}  // namespace velto::gemini_cli
