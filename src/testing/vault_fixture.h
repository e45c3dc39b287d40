// Helpers for vault tests: a copy of a checked-in fixture vault, git repositories with
// commits at fixed dates, file times, and running velto-cli.
#pragma once

#include <string>
#include <vector>

namespace velto::testing {

// The checked-in fixture folder tests/fixtures/<name>.
std::string fixture_path(const std::string& name);
// Copies a fixture folder to `dest` (created).
void copy_fixture(const std::string& name, const std::string& dest);
// Runs git in `repo` (fixed author and committer, dates when given); aborts on failure.
void git_in(const std::string& repo, const std::vector<std::string>& args, const std::string& date = "");
// `git add -A` then a commit at `date` (ISO 8601).
void commit_all(const std::string& repo, const std::string& message, const std::string& date);
// Sets a file's modification time (seconds since 1970).
void set_mtime(const std::string& path, long long seconds);
// Runs velto-cli (`cli`, the test's VELTO_CLI) with the command and JSON arguments; gives (exit code, stdout, stderr).
struct CliResult {
  int code;
  std::string out;
  std::string err;
};
CliResult run_cli(const std::string& cli, const std::string& command, const std::string& args_json);

}  // namespace velto::testing
