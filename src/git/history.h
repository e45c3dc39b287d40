// One note's history and diffs: the uncommitted diff, the twenty newest commits that
// touched it, and the diff one commit made to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::git {

struct GitCommit {
  std::string hash;
  std::string short_hash;
  std::string message;
  std::string author;
  std::int64_t date = 0;
};

json::Json to_json(const GitCommit& c);

namespace history {

// The diff that shows the whole `content` as a new file at `relative_path`.
std::string new_file_diff(const std::string& relative_path, const std::string& content);
// `file` relative to `vault` (lexically; ".." that climbs out is refused). Throws
// "File {} is not inside vault {}" or "Invalid UTF-8 in path".
std::string relative_to_vault(const std::string& vault, const std::string& file);

std::string get_file_diff(const std::string& vault, const std::string& file);
std::vector<GitCommit> get_file_history(const std::string& vault, const std::string& file);
std::string get_file_diff_at_commit(const std::string& vault, const std::string& file, const std::string& commit);

}  // namespace history
}  // namespace velto::git
