/*
 * Sets up vaults for tests from checked-in fixtures and git commits, and runs the command-line
 * program on them. The git helpers throw when git fails, while run_cli hands any exit code back to
 * the test.
 */
#include "testing/vault_fixture.h"

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <fcntl.h>

#include "core/process.h"

#ifndef VELTO_SOURCE_DIR
#define VELTO_SOURCE_DIR "."
#endif

namespace velto::testing {

std::string fixture_path(const std::string& name) { return std::string(VELTO_SOURCE_DIR) + "/tests/fixtures/" + name; }

void copy_fixture(const std::string& name, const std::string& dest) {
  std::filesystem::create_directories(dest);
  std::filesystem::copy(fixture_path(name), dest,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void git_in(const std::string& repo, const std::vector<std::string>& args, const std::string& date) {
  process::Spec s;
  s.program = "git";
  // The -c options must precede the subcommand; they override the user's own git settings, so a
  // commit needs no configured identity or signing key.
  s.args = {"-c", "user.name=Test", "-c", "user.email=test@example.test", "-c", "commit.gpgsign=false"};
  s.args.insert(s.args.end(), args.begin(), args.end());
  s.cwd = repo;
  // A commit stores both dates, so setting just one would leave the other at the current time.
  if (!date.empty()) {
    s.env_overrides["GIT_AUTHOR_DATE"] = date;
    s.env_overrides["GIT_COMMITTER_DATE"] = date;
  }
  auto r = process::run(s);
  if (!r.success()) throw std::runtime_error("git failed: " + r.err);
}

void commit_all(const std::string& repo, const std::string& message, const std::string& date) {
  git_in(repo, {"add", "-A"});
  // --allow-empty lets the commit succeed even when the add staged nothing.
  git_in(repo, {"commit", "-q", "--allow-empty", "-m", message}, date);
}

void set_mtime(const std::string& path, long long seconds) {
  // The first entry is the access time, the second the modification time.
  struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

CliResult run_cli(const std::string& cli, const std::string& command, const std::string& args_json) {
  process::Spec s;
  s.program = cli;
  s.args = {command, args_json};
  auto r = process::run(s);
  return {r.exit_code, r.out, r.err};
}

}  // namespace velto::testing
