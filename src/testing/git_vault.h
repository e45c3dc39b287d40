// A test vault under git: a temporary HOME (git's global and system settings left out),
// the vault registered as the active vault, and plain git for setting up scenarios.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/process.h"
#include "testing/temp_home.h"

namespace velto::testing {

class GitVault {
 public:
  // Creates `<home>/vault` (a git repository when `init`, branch "main", author "Tester").
  explicit GitVault(bool init = true);
  ~GitVault();

  const std::string& path() const { return vault_; }
  std::string operator/(const std::string& rel) const { return vault_ + "/" + rel; }
  const std::string& home() const { return home_.path(); }

  // Writes vaults.json with `vault` as the only and active vault.
  static void make_active(const std::string& vault);
  // Plain git in `cwd` with a test author; the test fails when git fails. Gives stdout.
  static std::string git_in(const std::string& cwd, const std::vector<std::string>& args);
  // Plain git in `cwd` with a test author; the whole result.
  static process::Result try_git_in(const std::string& cwd, const std::vector<std::string>& args);
  std::string git(const std::vector<std::string>& args) const { return git_in(vault_, args); }
  // Writes the file (parents created), stages everything and commits with `message`.
  std::string commit_file(const std::string& rel, const std::string& content, const std::string& message);
  void write(const std::string& rel, const std::string& content) const;
  std::string read(const std::string& rel) const;

 private:
  TempHome home_;
  std::string vault_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

}  // namespace velto::testing
