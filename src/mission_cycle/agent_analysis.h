// A local agent's reading of a client return: the section changes become an English
// prompt that names the report's language, the agent runs once in the safe mode through
// the common agent runtime, and its streamed text is cleaned into a Markdown report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_agents/events.h"
#include "mission_cycle/sections.h"

namespace velto::mission_cycle {

// "French" for a locale starting with "fr" in any case, else "English".
std::string report_language(const std::optional<std::string>& locale);
std::string semantic_system_prompt(std::string_view language);
std::string semantic_user_prompt(std::string_view mission_id, std::uint32_t version, std::string_view language,
                                 const std::vector<MissionSemanticChange>& changes);

// What the sink collects while the agent runs: every text piece joined, every error.
struct SemanticAgentOutput {
  std::string text;
  std::vector<std::string> errors;
};
void collect_semantic_agent_output(SemanticAgentOutput& output, const ai_agents::AiAgentStreamEvent& event);

// The first `max` characters (Unicode scalar values); a longer text gets "\n[truncated]".
std::string truncate_for_prompt(std::string_view text, std::size_t max);
// An answer wrapped whole in a ``` fence loses the fence; anything else comes back trimmed.
std::string strip_wrapping_markdown_fence(std::string_view text);

struct SemanticAgentResult {
  bool ok;
  std::string text;  // the Markdown report, or why there is none
};
SemanticAgentResult run_semantic_agent_analysis(const std::string& vault, std::string_view mission_id,
                                                std::uint32_t version, const std::vector<MissionSemanticChange>& changes,
                                                const ai_agents::AiAgentId& agent,
                                                const std::optional<std::string>& locale);

}  // namespace velto::mission_cycle
