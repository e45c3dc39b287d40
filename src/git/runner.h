// The one git runner: which git program runs, the PATH it gets (both found once per
// process through the user's login shell), and the fixed configuration flags put in front
// of every git command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"

namespace velto::git {

// Where git lives and the PATH every git child gets.
struct GitLaunchConfig {
  std::string program;              // absolute path from the login shell, else "git"
  std::optional<std::string> path;  // PATH for git children; absent when none could be formed
};

// The answer of one login-shell probe; neither member set means no answer.
struct ShellGitConfig {
  std::optional<std::string> git_path;
  std::optional<std::string> path;
};

// The flags every git command line starts with: unquoted UTF-8 paths, only the https and
// ssh transports, and no repository setting that would start a program of its own while
// the application merely lists or inspects (file-system monitor hooks).
const std::vector<std::string>& fixed_git_args();

// The safety flags for the few plain-git calls that bypass the runner (check-ignore,
// rm --cached, the cloned starter's status): unquoted paths and no file-system monitor.
const std::vector<std::string>& plain_git_safety_args();

// Probes one login shell ("-lc" with the fixed script); nothing when it gives no answer.
std::optional<ShellGitConfig> shell_git_config_from_shell(const std::string& shell);

// Detection over the given candidate shells and the process's own PATH (pure apart from
// the probes and the existence checks).
GitLaunchConfig detect_git_launch_config(const std::vector<std::string>& shells,
                                         const std::optional<std::string>& own_path);

// The process-wide configuration, detected on first use ($SHELL, /bin/zsh, /bin/bash).
const GitLaunchConfig& git_launch_config();

// A git child ready to be completed by the caller (args appended, cwd set): program and
// PATH from the launch configuration, the fixed flags as its first arguments, English
// messages (platform/git_env.h).
process::Spec git_command();

// One of those plain-git calls: "git" from this process's own PATH, the safety flags, then
// `args`; English messages as every git child has them. The caller sets cwd and stdin.
process::Spec plain_git_command(const std::vector<std::string>& args);

// The label of a git command line: its first argument, or the third after "-c" "x".
std::string git_label(const std::vector<std::string>& args);

// Runs git in `folder`; throws CommandError "Failed to run git {}: {}" (cannot start) or
// "git {} failed: {}" (non-zero exit, with the whole standard error).
void run_git(const std::string& folder, const std::vector<std::string>& args);

// Runs git in `folder` and gives its standard output (lossy UTF-8) on a zero exit;
// nothing when git cannot be started or fails.
std::optional<std::string> git_stdout(const std::string& folder, const std::vector<std::string>& args);

// The same run with standard output handed over line by line (raw bytes, without "\n")
// as git writes it and never held whole, for output that is parsed as it streams. False
// when git cannot be started or fails; the lines already delivered are then to be
// thrown away by the caller.
bool git_stdout_lines(const std::string& folder, const std::vector<std::string>& args,
                      const process::LineFn& on_line);

// Runs git in `folder` and gives the whole result (throws process::SpawnError).
process::Result run_git_raw(const std::string& folder, const std::vector<std::string>& args,
                            std::optional<std::string> stdin_data = std::nullopt);

}  // namespace velto::git
