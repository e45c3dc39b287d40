// Progress-note drafts: a mechanical Markdown summary of a mission's work evidence, or,
// when asked, a note written by a local agent that is given the same evidence and told to
// state nothing else. Preparing writes nothing; the note the user keeps is saved as
// `progress-note.md` in the mission folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ai_agents/events.h"
#include "core/json.h"
#include "mission_ai_sessions/ai_sessions.h"
#include "mission_work_link/evidence.h"

namespace velto::mission_work_link {

enum class WorkDraftKind { Mechanical, Agent };

struct WorkDraft {
  std::string missionId;
  std::string markdown;
  WorkDraftKind kind = WorkDraftKind::Mechanical;
  std::optional<std::string> agentId;
  std::optional<std::string> agentError;
  std::string generatedAt;
};
json::Json to_json(const WorkDraft& draft);

struct WorkDraftOptions {
  std::optional<std::string> locale;  // absent: "en"
  bool useAgent = false;
  std::optional<ai_agents::AiAgentId> agent;
};

// Rounded to the nearest minute: "<1m", "59m", "1h", "1h 30m", "25h".
std::string format_duration(std::int64_t seconds);

// The evidence a draft is made from.
struct WorkEvidence {
  WorkSummary summary;
  mission_ai_sessions::AiSessionsSummary sessions;
  WorkFileActivity files;
};
// The English summary written by the program itself.
std::string mechanical_draft(const WorkEvidence& evidence);
// The evidence as the agent is given it.
std::string agent_evidence(const WorkEvidence& evidence);
std::string draft_system_prompt();
std::string draft_user_message(const std::optional<std::string>& locale, const std::string& evidence);

// Errors are mission_cycle::CycleError: "Invalid mission id: {}", "no work folder linked"
// (not found), the link's and the session scan's errors. An agent's failure is never one:
// it is reported in `agentError` beside the mechanical draft.
WorkDraft prepare_work_draft(const std::string& vault, const std::string& id, const WorkDraftOptions& options);
// The same with the generation time given.
WorkDraft prepare_work_draft_internal(const std::string& vault, const std::string& id, const WorkDraftOptions& options,
                                      const std::string& generated_at);

// The saved note; nothing when none was saved.
std::optional<std::string> read_work_draft(const std::string& vault, const std::string& id);
// Replaces the saved note whole, inside a mission folder that must stay inside the vault.
void save_work_draft(const std::string& vault, const std::string& id, const std::string& markdown);

}  // namespace velto::mission_work_link
