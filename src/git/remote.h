// Remote status, pull and push: git's outcome reduced to a status word and a message the
// front-end shows unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::git::remote {

struct GitRemoteStatus {
  std::string branch;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  bool has_remote = false;
};

struct GitPullResult {
  std::string status;  // no_remote, up_to_date, updated, conflict, error
  std::string message;
  std::vector<std::string> updated_files;
  std::vector<std::string> conflict_files;
};

struct GitPushResult {
  std::string status;  // ok, rejected, auth_error, network_error, no_remote, error
  std::string message;
};

json::Json to_json(const GitRemoteStatus& s);
json::Json to_json(const GitPullResult& r);
json::Json to_json(const GitPushResult& r);

// Whether any remote has a URL. Throws CommandError.
bool has_remote(const std::string& vault);
// The current branch, empty when detached or when git fails. Throws when git cannot start.
std::string current_branch(const std::string& vault);
// Branch, ahead/behind against the upstream after a quiet fetch. Throws CommandError.
GitRemoteStatus git_remote_status(const std::string& vault);
// "pull --no-rebase", classified. Throws CommandError only for local failures.
GitPullResult git_pull(const std::string& vault);
// File names of a pull's change summary.
std::vector<std::string> parse_updated_files(const std::string& output);
// Classifies a failed push from its standard error.
GitPushResult classify_push_error(const std::string& stderr_text);
// "push", classified. Throws CommandError only for local failures.
GitPushResult git_push(const std::string& vault);

}  // namespace velto::git::remote
