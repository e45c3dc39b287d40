/*
 * Builds a progress note for a mission from the traces left in its linked work folder, and stores
 * or reads the saved one. Evidence is gathered once and rendered in two ways: as a finished
 * mechanical draft, and as a list of facts for an agent's prompt. The mechanical draft is made
 * first and stays in place unless an agent returns usable text, so a failed agent run still yields
 * a note. Preparing a draft does not save it; that takes a separate call, and the last save is
 * what reading returns.
 */
#include "mission_work_link/draft.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "ai_agents/dispatch.h"
#include "core/text.h"
#include "core/time.h"
#include "mission_cycle/agent_analysis.h"
#include "mission_cycle/error.h"
#include "mission_cycle/store.h"
#include "mission_work_link/work_link.h"

namespace velto::mission_work_link {
namespace {

using json::Json;
using mission_cycle::CycleError;

constexpr std::size_t kDraftListed = 8;     // mentions and recent files in the mechanical draft
constexpr std::size_t kEvidenceListed = 12;  // mentions and recent files given to the agent

std::string progress_note_path(const std::string& vault, const std::string& id) {
  return mission_cycle::cycle_dir(vault, id) + "/progress-note.md";
}

// Joins at most n items and gives no sign that more were left out: with n at 2, the items a, b and
// c give "a, b". An empty list gives an empty string.
template <class T, class F>
std::string join_first(const std::vector<T>& items, std::size_t n, F&& text_of) {
  std::string out;
  for (std::size_t i = 0; i < std::min(n, items.size()); ++i) {
    if (i) out += ", ";
    out += text_of(items[i]);
  }
  return out;
}

// Only the summary is essential, and without it there is nothing to report, so its absence throws.
// Missing sessions leave the default record.
WorkEvidence gather(const std::string& vault, const std::string& id) {
  auto summary = work_summary(vault, id);
  if (!summary) throw CycleError(CycleError::Kind::NotFound, "no work folder linked");
  WorkEvidence e;
  e.summary = std::move(*summary);
  if (auto sessions = ai_sessions(vault, id)) e.sessions = std::move(*sessions);
  // A repository's history is the evidence; its files are not walked.
  std::optional<WorkFileActivity> files;
  if (!e.summary.isGitRepo) files = file_activity(vault, id);
  // A repository, or a folder with no activity record, gets an empty one, so the renderers can
  // read e.files without a check.
  e.files = files ? std::move(*files) : empty_file_activity(id, e.summary.workPath);
  return e;
}

}  // namespace

Json to_json(const WorkDraft& d) {
  return Json{{"missionId", d.missionId},
              {"markdown", d.markdown},
              {"kind", d.kind == WorkDraftKind::Agent ? "agent" : "mechanical"},
              {"agentId", json::opt(d.agentId)},
              {"agentError", json::opt(d.agentError)},
              {"generatedAt", d.generatedAt}};
}

// Rounds to the nearest minute by adding 30 seconds before dividing: 29 gives "<1m", 30 gives "1m"
// and 5400 gives "1h 30m". Zero and negative input also give "<1m".
std::string format_duration(std::int64_t seconds) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Near the top of the range the sum would overflow a signed integer, so the value is held at the
  // maximum instead.
  std::int64_t r = seconds <= 0 ? 30 : seconds > kMax - 30 ? kMax : seconds + 30;
  if (r < 60) return "<1m";
  std::int64_t minutes = (r / 60) % 60;
  std::int64_t hours = r / 3600;
  // 3570 is where rounding reaches a full hour. 3569 becomes 3599 and prints "59m", while 3570
  // becomes 3600 and prints "1h".
  if (seconds < 3570) return fmt::format("{}m", minutes);
  if (minutes != 0) return fmt::format("{}h {}m", hours, minutes);
  return fmt::format("{}h", hours);
}

// The first two sections are present in each draft, with a placeholder line when there are no
// commits. The sections on AI sessions and file activity are left out entirely when nothing was
// detected.
std::string mechanical_draft(const WorkEvidence& e) {
  const auto& s = e.summary;
  std::string out = "## What was produced\n";
  for (const auto& c : s.commits) out += fmt::format("- {} ({})\n", c.message, c.shortSha);
  if (s.commits.empty()) out += "_No committed activity detected yet for this mission._\n";
  out += "\n## Activity\n";
  out += fmt::format("- {} commit(s), {} file(s) changed, +{} / -{} lines.\n", s.commitsCount, s.filesChanged,
                     s.linesAdded, s.linesRemoved);
  const auto& ai = e.sessions;
  if (ai.detected) {
    out += "\n## AI assistance evidence\n";
    out += fmt::format("- {} session(s), {} of supervised assistance, {} prompt(s), {} tool call(s).\n",
                       ai.sessions_count, format_duration(ai.supervised_seconds), ai.prompts_count,
                       ai.tool_calls_count);
    if (!ai.file_mentions.empty())
      out += fmt::format("- Files mentioned by agents: {}.\n",
                         join_first(ai.file_mentions, kDraftListed, [](const std::string& m) { return m; }));
  }
  const auto& f = e.files;
  if (f.detected) {
    out += "\n## File activity evidence\n";
    out += fmt::format("- Activity detected on {} day(s), across {} recent file(s).\n", f.activeDaysCount,
                       f.activeFilesCount);
    if (f.scanLimited) out += fmt::format("- Scan capped at {} files; activity may be incomplete.\n", kScanCap);
    if (!f.recentFiles.empty())
      out += fmt::format("- Recent files: {}.\n",
                         join_first(f.recentFiles, kDraftListed, [](const WorkFileActivityEntry& r) { return r.path; }));
  }
  return out;
}

// Unlike the mechanical draft, this says outright when commits, sessions or file activity are
// missing. The agent is told to rely on the evidence alone, so an absence has to be stated for it
// to be known.
std::string agent_evidence(const WorkEvidence& e) {
  const auto& s = e.summary;
  std::string out;
  if (!s.commits.empty()) {
    out += fmt::format("- {} commit(s):\n", s.commitsCount);
    for (const auto& c : s.commits) out += fmt::format("  - {} {}\n", c.shortSha, c.message);
    out += fmt::format("- {} file(s) changed, +{} / -{} lines.\n", s.filesChanged, s.linesAdded, s.linesRemoved);
  } else {
    out += "- No commits detected since the mission was linked.\n";
  }
  out += fmt::format("- Uncommitted changes present: {}.\n", s.hasUncommittedChanges ? "yes" : "no");
  const auto& ai = e.sessions;
  if (ai.detected) {
    out += fmt::format(
        "- AI sessions linked to this folder: {} session(s), {} supervised assistance, {} prompt(s), {} assistant "
        "message(s), {} tool call(s).\n",
        ai.sessions_count, format_duration(ai.supervised_seconds), ai.prompts_count, ai.assistant_messages_count,
        ai.tool_calls_count);
    if (!ai.file_mentions.empty()) {
      out += "- Files mentioned in AI sessions:\n";
      for (std::size_t i = 0; i < std::min(kEvidenceListed, ai.file_mentions.size()); ++i)
        out += fmt::format("  - {}\n", ai.file_mentions[i]);
    }
  } else {
    out += "- No Claude Code/Codex session detected for the linked folder.\n";
  }
  // A repository's files were not scanned, so the lines below would report on a scan that did not
  // take place.
  if (s.isGitRepo) return out;
  const auto& f = e.files;
  if (!f.detected) return out + "- No recent filesystem activity detected for the linked folder.\n";
  out += fmt::format("- Filesystem activity: activity detected on {} day(s), {} recent file(s).\n", f.activeDaysCount,
                     f.activeFilesCount);
  if (f.scanLimited) out += fmt::format("- Filesystem scan capped at {} files; activity may be incomplete.\n", kScanCap);
  if (!f.recentFiles.empty()) {
    out += "- Recent files by modification time:\n";
    for (std::size_t i = 0; i < std::min(kEvidenceListed, f.recentFiles.size()); ++i)
      out += fmt::format("  - {}\n", f.recentFiles[i].path);
  }
  return out;
}

// The reply becomes the note's Markdown with only its outer whitespace trimmed, so a code fence or
// an introduction from the agent would end up in the note.
std::string draft_system_prompt() {
  return "You are Velto's mission progress assistant. Return only Markdown, no code fence. Base every statement "
         "strictly on the supplied evidence. Never invent work that is not in the evidence.";
}

// The evidence goes in as an argument, not as part of the format string, so braces in a commit
// message or a file name are copied as they are. Without a locale the note is asked for in "en".
std::string draft_user_message(const std::optional<std::string>& locale, const std::string& evidence) {
  return fmt::format(
      "Prepare a short mission progress note. Write in the language of locale `{}`.\n"
      "\n"
      "Use exactly these Markdown headings:\n"
      "\n"
      "## What was produced\n"
      "## What changed\n"
      "## Decisions\n"
      "## Open questions\n"
      "\n"
      "Under \"Decisions\" and \"Open questions\", only list points you can ground in the evidence. If none are "
      "evident, say so plainly. Be concise and concrete.\n"
      "\n"
      "Evidence:\n"
      "{}",
      locale.value_or("en"), evidence);
}

WorkDraft prepare_work_draft(const std::string& vault, const std::string& id, const WorkDraftOptions& options) {
  // Taken before the evidence, so that a long agent run does not move it.
  std::string generated_at = time::now_plus_offset();
  return prepare_work_draft_internal(vault, id, options, generated_at);
}

// Failures are treated in two ways. An error while gathering evidence reaches the caller, because
// there is no draft to fall back on; a failure of the agent is recorded in agentError beside the
// mechanical draft.
WorkDraft prepare_work_draft_internal(const std::string& vault, const std::string& id, const WorkDraftOptions& options,
                                      const std::string& generated_at) {
  WorkDraft draft;
  draft.missionId = id;
  draft.generatedAt = generated_at;
  const WorkEvidence evidence = gather(vault, id);
  // Set before the agent is considered, so each early return below carries a complete note of the
  // default kind.
  draft.markdown = mechanical_draft(evidence);
  if (!options.useAgent) return draft;
  if (!options.agent) {
    draft.agentError = "no agent selected";
    return draft;
  }
  // Recorded before the run, so that a failed draft still names the agent that was tried.
  draft.agentId = *options.agent;
  ai_agents::AiAgentStreamRequest request;
  request.agent = *options.agent;
  request.message = draft_user_message(options.locale, agent_evidence(evidence));
  request.system_prompt = draft_system_prompt();
  // A path on disk may hold bytes that are not UTF-8, so the request carries a converted copy.
  request.vault_path = text::utf8_lossy(vault);
  request.permission_mode = ai_agents::AiAgentPermissionMode::Safe;
  mission_cycle::SemanticAgentOutput output;
  try {
    // Events are folded into the output as they arrive. If the run throws, whatever was collected
    // so far is dropped and the mechanical text stays.
    ai_agents::run_ai_agent_stream(request, [&](ai_agents::AiAgentStreamEvent e) {
      mission_cycle::collect_semantic_agent_output(output, e);
    });
  } catch (const std::exception& e) {
    draft.agentError = e.what();
    return draft;
  }
  // A reply of whitespace alone counts as none. Once there is text, the draft is accepted as the
  // agent's, and errors collected during the run are not reported.
  if (auto text = text::trim(output.text); !text.empty()) {
    draft.markdown = std::move(text);
    draft.kind = WorkDraftKind::Agent;
    return draft;
  }
  // No text came back, so the first error collected is given as the cause, with a general message
  // when there was none.
  draft.agentError = output.errors.empty() ? "agent returned an empty draft" : output.errors.front();
  return draft;
}

// An empty optional means that no note has been saved, which differs from a saved note that is
// empty. Other read errors are passed on, so that an unreadable note is not mistaken for a missing
// one.
std::optional<std::string> read_work_draft(const std::string& vault, const std::string& id) {
  check_mission_id(id);
  try {
    return mission_cycle::read_utf8_file(progress_note_path(vault, id));
  } catch (const CycleError& e) {
    if (e.kind == CycleError::Kind::NotFound) return std::nullopt;
    throw;
  }
}

void save_work_draft(const std::string& vault, const std::string& id, const std::string& markdown) {
  // The id becomes part of the path, so it is checked before the path is built.
  check_mission_id(id);
  mission_cycle::write_mission_file(vault, progress_note_path(vault, id), markdown);
}

}  // namespace velto::mission_work_link
