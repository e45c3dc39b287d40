/*
 * Finds out whether a merge or a rebase has stopped, lists the unmerged paths, settles one path
 * with a whole side and concludes the operation. The state is read anew from the .git folder and
 * the index on each call, so nothing is cached between them. The conclusion is refused while
 * get_conflict_files still returns a path.
 */
#include "git/conflict.h"

#include <algorithm>
#include <sys/stat.h>

#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"
#include "git/internal/util.h"
#include "git/repo.h"
#include "git/runner.h"

namespace velto::git::conflict {
namespace {

bool git_entry_exists(const std::string& vault, const char* name) {
  struct stat st{};
  return ::stat(paths::join(paths::join(vault, ".git"), name).c_str(), &st) == 0;
}

}  // namespace

bool is_rebase_in_progress(const std::string& vault) {
  // Git keeps a rebase's state in one of these two folders, depending on the backend in use.
  return git_entry_exists(vault, "rebase-merge") || git_entry_exists(vault, "rebase-apply");
}

bool is_merge_in_progress(const std::string& vault) { return git_entry_exists(vault, "MERGE_HEAD"); }

std::string get_conflict_mode(const std::string& vault) {
  // Rebase is tested first: if both kinds of marker exist, the rebase must be continued, not
  // closed with a plain commit.
  if (is_rebase_in_progress(vault)) return "rebase";
  if (is_merge_in_progress(vault)) return "merge";
  return "none";
}

std::vector<std::string> get_conflict_files(const std::string& vault) {
  process::Result r;
  try {
    // NUL-terminated records: paths come through exactly as stored, never quoted.
    r = internal::run(vault, {"ls-files", "--unmerged", "-z"});
  } catch (const process::SpawnError& e) {
    fail("Failed to check conflicts: {}", internal::spawn_text(e));
  }
  std::vector<std::string> files;
  auto out = text::utf8_lossy(r.out);
  for (const auto& rec : text::split(out, '\0')) {
    // A record is "mode object stage", a tab, then the path. Cutting at the first tab keeps tabs
    // within the path, and the empty piece after the last NUL is skipped.
    auto tab = rec.find('\t');
    if (tab == std::string::npos) continue;
    files.push_back(rec.substr(tab + 1));
  }
  // A path appears once per stage, up to three times. Sorting puts the repeats together for unique
  // and is also what the binary search in git_resolve_conflict relies on.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// During a rebase git's sides are swapped: "ours" is the branch being rebased onto and "theirs"
// the commit being replayed.
void git_resolve_conflict(const std::string& vault, const std::string& file, const std::string& strategy) {
  std::string side;
  if (strategy == "theirs") side = "--theirs";
  else if (strategy == "ours") side = "--ours";
  else fail("Invalid strategy '{}': must be 'ours' or 'theirs'", strategy);
  // Only a path git lists as unmerged may be overwritten with one side.
  auto unmerged = get_conflict_files(vault);
  if (!std::binary_search(unmerged.begin(), unmerged.end(), file))
    fail("File '{}' has no unresolved conflict", file);
  run_git(vault, {"checkout", side, "--", internal::literal(file)});
  // The checkout writes the chosen side but leaves the path unmerged; this step clears the
  // conflict entries.
  run_git(vault, {"add", "--", internal::literal(file)});
}

std::string git_commit_conflict_resolution(const std::string& vault) {
  auto remaining = get_conflict_files(vault);
  if (!remaining.empty()) fail("Cannot commit: {} file(s) still have unresolved conflicts", remaining.size());
  ensure_author_config(vault);
  bool rebase = get_conflict_mode(vault) == "rebase";
  process::Result r;
  try {
    if (rebase) {
      internal::RunOptions o;
      // The command "true" exits at once with success, so git accepts the prepared message without
      // opening an editor.
      o.env["GIT_EDITOR"] = "true";
      r = internal::run(vault, {"rebase", "--continue"}, o);
    } else {
      r = internal::run(vault, {"commit", "-m", "Resolve merge conflicts"});
    }
  } catch (const process::SpawnError& e) {
    fail("Failed to run git {}: {}", rebase ? "rebase --continue" : "commit", internal::spawn_text(e));
  }
  if (r.success()) return text::utf8_lossy(r.out);
  auto detail = internal::trimmed(r.err);
  if (detail.empty()) detail = internal::trimmed(r.out);
  fail("{} failed: {}", rebase ? "git rebase --continue" : "git commit", detail);
}

}  // namespace velto::git::conflict
