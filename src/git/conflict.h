// Conflict resolution: which operation stopped (merge or rebase), the unmerged files,
// each file settled by taking one whole side, and the conclusion of the operation.
#pragma once

#include <string>
#include <vector>

namespace velto::git::conflict {

bool is_rebase_in_progress(const std::string& vault);
bool is_merge_in_progress(const std::string& vault);
// "rebase", "merge" or "none".
std::string get_conflict_mode(const std::string& vault);
// Unmerged paths as git stores them, unique, in byte order. Throws CommandError.
std::vector<std::string> get_conflict_files(const std::string& vault);
// Takes "ours" or "theirs" for the whole of `file`, which must be unmerged, and stages it.
void git_resolve_conflict(const std::string& vault, const std::string& file, const std::string& strategy);
// Commits the merge (or continues the rebase) once no file is unmerged; git's output.
std::string git_commit_conflict_resolution(const std::string& vault);

}  // namespace velto::git::conflict
