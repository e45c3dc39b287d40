// The Codex driver: finding a working `codex`, the non-interactive `exec` command line
// with the vault's MCP server given through `-c` overrides, its own child loop (the
// answer may only be in the last-message file), and the reading of Codex's thread and
// item events.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_agents/events.h"
#include "core/json.h"
#include "core/process.h"

namespace velto::codex_cli {

using ai_agents::AgentRunContext;
using ai_agents::AgentStreamRequest;
using json::Json;

std::string find_codex_binary();  // throws CommandError
ai_agents::AiAgentAvailability check_cli();

// Backslashes doubled, then double quotes escaped: a TOML basic string's content.
std::string escape_override(std::string_view text);
std::vector<std::string> build_codex_args(const AgentStreamRequest& request,
                                          const std::optional<std::string>& last_message_path);
// The prompt goes after "--", so a prompt starting with "-" is never read as an option.
process::Spec build_codex_command(const std::string& program, std::vector<std::string> args,
                                  const std::string& prompt, const std::string& working_folder);
std::string run_agent_stream(const AgentStreamRequest& request, AgentRunContext& context);

// Events of one Codex value; updates the thread id.
void dispatch_codex_event(const Json& value, std::string& thread_id, const ai_agents::AiAgentEventSink& send);
std::optional<std::string> json_field_to_string(const Json* value);
std::optional<std::string> codex_tool_output(const Json& item);
std::optional<std::string> read_codex_last_message(const std::string& path);
std::string format_codex_error(std::string_view stderr_text, std::string_view status_text);

}  // namespace velto::codex_cli
