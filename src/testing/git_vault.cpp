/*
 * Sets up a vault folder in a temporary home, clears the git variables that could leak in from the
 * developer's shell, and lists the vault as the active one. Git commands funnel through
 * try_git_in, which adds a fixed author; git_in also records a test failure. The destructor puts
 * the saved variables back. The environment belongs to the whole process, so objects that overlap
 * must be destroyed in reverse order of creation.
 */
#include "testing/git_vault.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/json.h"

namespace velto::testing {
namespace {

// GIT_DIR and GIT_WORK_TREE would point commands away from their working folder, and the author
// and committer variables would win over the "-c user.name" settings.
const char* kIsolatedEnv[] = {"GIT_CONFIG_NOSYSTEM", "GIT_CONFIG_GLOBAL", "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL",
                              "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "GIT_DIR", "GIT_WORK_TREE"};

}  // namespace

GitVault::GitVault(bool init) {
  for (const char* name : kIsolatedEnv) {
    const char* v = std::getenv(name);
    // nullopt records "was not set", which restoring must tell apart from an empty value.
    saved_env_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(name);
  }
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  vault_ = home_ / "vault";
  std::filesystem::create_directories(vault_);
  if (init) git({"init", "-q", "--initial-branch=main"});
  make_active(vault_);
}

GitVault::~GitVault() {
  for (const auto& [name, value] : saved_env_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

void GitVault::make_active(const std::string& vault) {
  json::Json list = {{"vaults", json::Json::array({{{"label", "Vault"}, {"path", vault}}})},
                     {"active_vault", vault},
                     {"hidden_defaults", json::Json::array()}};
  // Writes below whatever HOME names at the time of the call, so HOME must be set.
  const char* home = std::getenv("HOME");
  write_file(std::string(home) + "/.config/com.velto.com/vaults.json", list.dump());
}

process::Result GitVault::try_git_in(const std::string& cwd, const std::vector<std::string>& args) {
  process::Spec spec;
  spec.program = "git";
  spec.args = {"-c", "user.name=Tester", "-c", "user.email=tester@example.org", "-c", "commit.gpgsign=false",
               "-c", "init.defaultBranch=main"};
  // Git takes "-c" options only before the subcommand, so the caller's arguments go last.
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = cwd;
  // Makes git fail instead of waiting for a password at the terminal.
  spec.env_overrides["GIT_TERMINAL_PROMPT"] = "0";
  return process::run(spec);
}

std::string GitVault::git_in(const std::string& cwd, const std::vector<std::string>& args) {
  auto r = try_git_in(cwd, args);
  std::string line;
  for (const auto& a : args) line += " " + a;
  // A failed EXPECT does not stop the test: the output is still returned and the caller goes on
  // with it.
  EXPECT_TRUE(r.success()) << "git" << line << " failed: " << r.err << r.out;
  return r.out;
}

void GitVault::write(const std::string& rel, const std::string& content) const { write_file(vault_ + "/" + rel, content); }

std::string GitVault::read(const std::string& rel) const { return read_file(vault_ + "/" + rel); }

std::string GitVault::commit_file(const std::string& rel, const std::string& content, const std::string& message) {
  write(rel, content);
  git({"add", "-A"});
  git({"commit", "-q", "-m", message});
  // Cuts the newline after the 40-digit hash; empty output gives an empty string.
  return git({"rev-parse", "HEAD"}).substr(0, 40);
}

}  // namespace velto::testing
