// Commit of every change in the vault, retried once without signing when signing fails.
#pragma once

#include <string>
#include <variant>

namespace velto::git::commit {

// A failed commit attempt: git's two streams, decoded, untrimmed.
struct CommitFailure {
  std::string stdout_text;
  std::string stderr_text;
};

// One "commit -m message" (with commit.gpgsign=false when `unsigned_commit`): standard
// output on success, else the failure.
std::variant<std::string, CommitFailure> run_commit(const std::string& vault, const std::string& message,
                                                    bool unsigned_commit);

// True when the failure detail reads as a signing failure.
bool is_signing_failure(const std::string& detail);

// add -A, author defaults, commit; retried unsigned once after a signing failure. Gives
// git's standard output; throws CommandError.
std::string git_commit(const std::string& vault, const std::string& message);

}  // namespace velto::git::commit
