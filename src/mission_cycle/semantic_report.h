// The semantic report of a client return: the snapshot pair of a version compared section
// by section, narrated by a local agent when asked for, else the French mechanical
// report; kept beside the snapshots and served again while both texts stay the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_agents/events.h"
#include "core/json.h"
#include "mission_cycle/sections.h"

namespace velto::mission_cycle {

enum class MissionSemanticReportKind { Agent, Fallback };

struct MissionSemanticReport {
  std::string missionId;
  std::uint32_t version = 0;
  std::string generatedAt;
  std::string sourceHash;  // content_hash of "{sent}\n---received---\n{received}"
  MissionSemanticReportKind analysisKind = MissionSemanticReportKind::Fallback;
  std::optional<std::string> agentId, agentError;
  std::string markdown;
  std::vector<MissionSemanticChange> changes;
};
// The record as compact JSON (`agentId`, `agentError` null when absent), written straight
// from the fields: a report carries both snapshots' texts and is written on every request.
std::string to_compact_json(const MissionSemanticReport& report);
// Throws json::DecodeError.
MissionSemanticReport read_semantic_report(const json::Json& value);

struct SemanticReportOptions {
  std::optional<std::string> locale;
  bool use_agent = false;
  std::optional<ai_agents::AiAgentId> agent;
};

// The report of `version` (else the latest received one). CycleError for an invalid
// identifier, missing snapshots or a failed write; agent problems only give the
// fallback with the reason in `agentError`.
MissionSemanticReport mission_semantic_report_internal(const std::string& vault, std::string_view id,
                                                       std::optional<std::uint32_t> version,
                                                       const SemanticReportOptions& options);
std::string semantic_report_markdown_path(const std::string& vault, std::string_view id, std::uint32_t version);
// "- **{section}** : {summary}" lines of the changes of that kind, or "- Aucun signal.".
std::string render_change_list(const std::vector<MissionSemanticChange>& changes, MissionSemanticChangeKind kind);

}  // namespace velto::mission_cycle
