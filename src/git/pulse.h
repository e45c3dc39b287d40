// The vault pulse (a paged feed of the commits that added, modified or deleted notes) and
// the last commit with its web link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::git::pulse {

struct PulseFile {
  std::string path;
  std::string status;  // added, modified, deleted
  std::string title;
};

struct PulseCommit {
  std::string hash;
  std::string short_hash;
  std::string message;
  std::int64_t date = 0;
  std::optional<std::string> github_url;
  std::vector<PulseFile> files;
  std::uint64_t added = 0, modified = 0, deleted = 0;
};

struct LastCommitInfo {
  std::string short_hash;
  std::optional<std::string> commit_url;
};

json::Json to_json(const PulseCommit& c);
json::Json to_json(const LastCommitInfo& c);

// The display title of a note path: file name without ".md", hyphens as spaces.
std::string title_from_path(const std::string& path);
// The GitHub web address of a remote URL, or nothing.
std::optional<std::string> github_base_url_from_remote(const std::string& url, const std::string& host);
// The GitHub web address of the vault's origin, or nothing. Never fails.
std::optional<std::string> get_github_base_url(const std::string& vault);
// Up to `limit` note commits after skipping `skip`, newest first. Throws CommandError.
std::vector<PulseCommit> get_vault_pulse(const std::string& vault, std::uint64_t limit, std::uint64_t skip);
// HEAD's short hash and link; nothing without a commit. Throws CommandError.
std::optional<LastCommitInfo> get_last_commit_info(const std::string& vault);

}  // namespace velto::git::pulse
