/*
 * Stores, for one mission, which local folder its work happens in, and answers a few git questions
 * about that folder. Creating a link checks the inputs, asks git for the current commit, and only
 * then touches the vault: first the ignore rule, then the JSON file. Reading goes the other way,
 * from file text through the JSON reader to a summary whose repository flag is worked out afresh.
 * Failures of the JSON reader and of the ignore-rule step are turned into CycleError, so callers
 * of the link operations handle one error type.
 */
#include "mission_work_link/work_link.h"

#include <filesystem>

#include <fmt/format.h>

#include "core/error.h"
#include "core/text.h"
#include "git/repo.h"
#include "git/runner.h"
#include "mission_cycle/error.h"
#include "mission_cycle/mission_id.h"
#include "mission_cycle/store.h"
#include "vault/edit/boundary.h"

namespace velto::mission_work_link {
namespace {

using json::Json;
using mission_cycle::CycleError;

// The error_code overload makes a missing or unreadable path answer false instead of throwing a
// filesystem error.
bool is_directory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The path is built from the caller's checked identifier, never from the file's own
// `missionId`.
WorkLinkSummary summary_of(const std::string& vault, const std::string& id, const WorkLink& link, bool is_git) {
  // The values are matched by position, so their order must follow the fields of WorkLinkSummary.
  return {link.missionId, link.workPath, is_git, link.startCommit, text::utf8_lossy(work_link_path(vault, id))};
}

}  // namespace

Json to_json(const WorkLink& link) {
  return Json{{"missionId", link.missionId},
              {"workPath", link.workPath},
              {"linkedAt", link.linkedAt},
              {"startCommit", json::opt(link.startCommit)},
              {"lastProgressPointAt", json::opt(link.lastProgressPointAt)},
              {"lastScannedAt", json::opt(link.lastScannedAt)},
              {"localOnly", link.localOnly}};
}

WorkLink read_work_link_json(std::string_view text) {
  // Parsing stays outside the try block: a syntax error leaves as it is, and root is still alive
  // in the handler, which needs it to find the position of a decode error.
  Json root = json::parse(text, {.reject_duplicate_keys = true});
  try {
    // The order of these names also gives the positions when the record is an array, so reordering
    // them would change how arrays are read.
    json::RecordReader r(root, "WorkLink",
                         {"missionId", "workPath", "linkedAt", "startCommit", "lastProgressPointAt", "lastScannedAt",
                          "localOnly"});
    WorkLink link;
    link.missionId = r.req_string("missionId");
    link.workPath = r.req_string("workPath");
    link.linkedAt = r.req_string("linkedAt");
    link.startCommit = r.opt_string("startCommit");
    link.lastProgressPointAt = r.opt_string("lastProgressPointAt");
    link.lastScannedAt = r.opt_string("lastScannedAt");
    // Required, although the struct has a default: a record without localOnly is refused, while
    // absent optional fields are simply left empty.
    link.localOnly = r.req_bool("localOnly");
    return link;
  } catch (const json::DecodeError& e) {
    throw json::DecodeError(json::decode_error_at(text, root, e));
  }
}

Json to_json(const WorkLinkSummary& s) {
  return Json{{"missionId", s.missionId},
              {"workPath", s.workPath},
              {"isGitRepo", s.isGitRepo},
              {"startCommit", json::opt(s.startCommit)},
              {"workLinkPath", s.workLinkPath}};
}

void check_mission_id(std::string_view id) {
  if (!mission_cycle::is_valid_mission_id(id))
    throw CycleError(CycleError::Kind::InvalidInput, fmt::format("Invalid mission id: {}", id));
}

// Does not check the identifier itself; the link operations call check_mission_id before they
// build a path from it.
std::string work_link_path(const std::string& vault, std::string_view id) {
  return mission_cycle::cycle_dir(vault, id) + "/work-link.json";
}

WorkLinkSummary create_work_link(const std::string& vault, const std::string& id, const std::string& folder,
                                 const std::string& linked_at) {
  check_mission_id(id);
  if (!is_directory(folder))
    throw CycleError(CycleError::Kind::NotFound, fmt::format("Work folder does not exist: {}", folder));
  // Asked once and kept, so the start commit and the returned summary rest on the same answer.
  const bool is_git = is_git_repo(folder);
  WorkLink link;
  link.missionId = id;
  link.workPath = folder;
  link.linkedAt = linked_at;
  // In a repository without commits, rev-parse HEAD fails and run_git gives nothing, so the link
  // is stored with no start commit. Trimming removes the line break git prints after the hash.
  if (is_git)
    if (auto head = run_git(folder, {"rev-parse", "HEAD"}))
      if (auto sha = text::trim(*head); !sha.empty()) link.startCommit = sha;
  // A `.velto` that leads out of the vault is refused before anything is written, the
  // ignore rule included.
  const std::string dir = mission_cycle::cycle_dir(vault, id);
  // A returned value is the reason for refusal and becomes the error text.
  if (auto reason = vault::path_escapes_vault(vault, dir)) throw CycleError(CycleError::Kind::PermissionDenied, *reason);
  try {
    git::ensure_gitignore_rule(vault, std::string(kIgnoreRule));
  } catch (const CommandError& e) {
    throw CycleError(CycleError::Kind::Io, e.what());
  }
  const std::string path = work_link_path(vault, id);
  // Written last, so a failure in an earlier step leaves an existing link as it was.
  mission_cycle::write_mission_file(vault, path, json::dump_pretty(to_json(link)));
  return summary_of(vault, id, link, is_git);
}

std::optional<WorkLink> load_work_link(const std::string& vault, const std::string& id) {
  check_mission_id(id);
  std::string text;
  try {
    text = mission_cycle::read_utf8_file(work_link_path(vault, id));
  } catch (const CycleError& e) {
    // Only a missing file means "no link"; other read errors, such as bad UTF-8, go on to the
    // caller.
    if (e.kind == CycleError::Kind::NotFound) return std::nullopt;
    throw;
  }
  try {
    return read_work_link_json(text);
  } catch (const std::exception& e) {  // json::ParseError and json::DecodeError
    throw CycleError(CycleError::Kind::InvalidData, e.what());
  }
}

std::optional<WorkLinkSummary> read_work_link(const std::string& vault, const std::string& id) {
  auto link = load_work_link(vault, id);
  if (!link) return std::nullopt;
  // The directory test comes first and short-circuits, so git is not started in a folder that has
  // gone. The start commit still comes from the stored link.
  return summary_of(vault, id, *link, is_directory(link->workPath) && is_git_repo(link->workPath));
}

std::optional<std::string> run_git(const std::string& folder, const std::vector<std::string>& args) {
  return git::git_stdout(folder, args);
}

bool is_git_repo(const std::string& folder) {
  auto out = run_git(folder, {"rev-parse", "--is-inside-work-tree"});
  // Success alone is not enough: inside a .git directory git exits 0 but prints "false".
  return out && text::trim(*out) == "true";
}

bool git_succeeds(const std::string& folder, const std::array<std::string, 4>& args) {
  // Only the presence of a result counts, so a command that succeeds with empty output is still
  // true.
  return run_git(folder, {args.begin(), args.end()}).has_value();
}

bool is_commit_hash(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace velto::mission_work_link
