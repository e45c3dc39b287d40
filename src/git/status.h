// Working-tree changes: the vault's uncommitted notes with a status and line counts, and
// the discard of one file's uncommitted changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::git::status {

struct ModifiedFile {
  std::string path;           // vault folder joined with relative_path
  std::string relative_path;  // as git stores it
  std::string status;         // modified, added, deleted, untracked, renamed
  std::optional<std::uint64_t> added_lines;
  std::optional<std::uint64_t> deleted_lines;
  bool binary = false;
};

struct NumstatEntry {
  std::string path;
  std::optional<std::uint64_t> added;
  std::optional<std::uint64_t> deleted;
  bool binary = false;
};

json::Json to_json(const ModifiedFile& f);

// "added<TAB>deleted<TAB>path" -> the entry; nothing with fewer than three fields.
std::optional<NumstatEntry> parse_numstat_line(const std::string& line);
// The status word of a porcelain status code.
std::string status_word(const std::string& code);
// The uncommitted Markdown changes, in git's order. Throws CommandError.
std::vector<ModifiedFile> get_modified_files(const std::string& vault);
// Throws away the uncommitted changes of the one file `relative_path` names (an untracked
// file is deleted). Throws CommandError.
void discard_file_changes(const std::string& vault, const std::string& relative_path);

}  // namespace velto::git::status
