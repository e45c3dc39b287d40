// The link between a mission and the local folder its work is done in:
// `<vault>/.velto/missions/<missionId>/work-link.json`, written when the user links a
// folder and read by every evidence reader. Also the three small git questions the
// evidence asks, all through the shared git runner.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velto::mission_work_link {

// The content of `work-link.json`.
struct WorkLink {
  std::string missionId;
  std::string workPath;  // as the user gave it: not expanded, not made absolute
  std::string linkedAt;  // RFC 3339, "+00:00" form when written by us
  std::optional<std::string> startCommit;
  std::optional<std::string> lastProgressPointAt;
  std::optional<std::string> lastScannedAt;
  bool localOnly = true;
};

// The seven keys in order, nulls written as null.
json::Json to_json(const WorkLink& link);
// The file's reader: an object in any key order (unknown keys skipped, a repeated key
// refused) or an array of the seven values. Throws json::ParseError or json::DecodeError
// whose text names the fault and its line and column.
WorkLink read_work_link_json(std::string_view text);

// What the link commands answer.
struct WorkLinkSummary {
  std::string missionId;
  std::string workPath;
  bool isGitRepo = false;
  std::optional<std::string> startCommit;
  std::string workLinkPath;  // lossy UTF-8
};
json::Json to_json(const WorkLinkSummary& summary);

inline constexpr std::string_view kIgnoreRule = ".velto/missions/*/work-link.json";

// Every operation here throws mission_cycle::CycleError; its text is what the user sees.

// Refuses an identifier outside the mission rule: "Invalid mission id: {}" (invalid input).
void check_mission_id(std::string_view id);
// <vault>/.velto/missions/<id>/work-link.json (a plain join).
std::string work_link_path(const std::string& vault, std::string_view id);

// Links `folder` to the mission: checks the identifier and the folder, reads the start
// commit, adds the vault's ignore rule, then writes the file whole (replacing an older
// link) inside a mission folder that must stay inside the vault.
WorkLinkSummary create_work_link(const std::string& vault, const std::string& id, const std::string& folder,
                                 const std::string& linked_at);
// The stored link; nothing when the mission has none.
std::optional<WorkLink> load_work_link(const std::string& vault, const std::string& id);
// The stored link as a summary, the folder examined anew; nothing without a link.
std::optional<WorkLinkSummary> read_work_link(const std::string& vault, const std::string& id);

// git's standard output (lossy UTF-8, untrimmed) in `folder`; nothing when git cannot
// start or fails.
std::optional<std::string> run_git(const std::string& folder, const std::vector<std::string>& args);
// True when `folder` lies anywhere in a git working tree.
bool is_git_repo(const std::string& folder);
// True when git starts and exits 0 with these four arguments.
bool git_succeeds(const std::string& folder, const std::array<std::string, 4>& args);
// A full commit name as git writes it: 40 (SHA-1) or 64 (SHA-256) hex characters. A
// stored start commit is handed to git only in this form, so that the vault file cannot
// slip an option ("--output=...") onto a git command line.
bool is_commit_hash(std::string_view text);

}  // namespace velto::mission_work_link
