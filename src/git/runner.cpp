/*
 * Builds and runs git command lines. Detection asks login shells for git's location and their
 * PATH, and the result is kept for the life of the process. git_command turns it into a child
 * description, run_git_raw adds folder, arguments and input, and run_git and git_stdout differ
 * only in how they report a failure: an exception or an empty optional. plain_git_command stands
 * apart and uses neither detection nor the full flag list.
 */
#include "git/runner.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "git/internal/util.h"
#include "platform/git_env.h"

namespace velto::git {
namespace {

// The newline is part of the format, so PATH is on the second line even when no git is found and
// the first line is empty.
constexpr const char* kProbeScript = R"SH(printf '%s\n%s' "$(command -v git 2>/dev/null || true)" "$PATH")SH";

// Compares two folders as paths, component by component ("/a/b/" equals "/a/b").
std::string folder_key(const std::string& a) {
  // The comparison is purely lexical, with no symbolic links resolved. Normalising keeps a
  // trailing slash, hence the loop below, which stops at one character so that "/" stays "/".
  auto s = std::filesystem::path(a).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}
bool same_folder(const std::string& a, const std::string& b) { return folder_key(a) == folder_key(b); }

// A variable set to nothing gives an empty string, which differs from an unset one.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace

// Options given with -c outrank the repository's and the user's configuration files. They must
// stand before the subcommand, so callers append their arguments after this list.
const std::vector<std::string>& fixed_git_args() {
  static const std::vector<std::string> args = {
      "-c", "core.quotePath=false",       "-c", "protocol.ext.allow=never",
      "-c", "protocol.file.allow=never",  "-c", "protocol.https.allow=always",
      "-c", "protocol.ssh.allow=always",  "-c", "core.fsmonitor=false",
  };
  return args;
}

const std::vector<std::string>& plain_git_safety_args() {
  static const std::vector<std::string> args = {"-c", "core.quotePath=false", "-c", "core.fsmonitor=false"};
  return args;
}

// Reads the two lines of the probe: "/usr/bin/git" then "/usr/bin:/bin" gives both members. Each
// may be missing by itself, but a shell that cannot start, exits non-zero or yields neither counts
// as no answer, and detection moves on to the next one.
std::optional<ShellGitConfig> shell_git_config_from_shell(const std::string& shell) {
  process::Spec spec;
  spec.program = shell;
  spec.args = {"-lc", kProbeScript};
  process::Result r;
  try {
    r = process::run(spec);
  } catch (const process::SpawnError&) {
    return std::nullopt;
  }
  if (!r.success()) return std::nullopt;
  auto out = text::utf8_lossy(r.out);
  auto lines = text::split(out, '\n');
  auto line = [&](std::size_t i) {
    std::string l = i < lines.size() ? lines[i] : std::string();
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return text::trim(l);
  };
  ShellGitConfig cfg;
  // A reported path that does not exist is dropped while the PATH of the same answer is kept.
  if (auto g = line(0); !g.empty() && fs::exists(g)) cfg.git_path = g;
  if (auto p = line(1); !p.empty()) cfg.path = p;
  if (!cfg.git_path && !cfg.path) return std::nullopt;
  return cfg;
}

// The first shell that answers wins, even if it gave only one of the two values; answers are never
// combined. The process's own PATH is used only when that answer holds no PATH.
GitLaunchConfig detect_git_launch_config(const std::vector<std::string>& shells,
                                         const std::optional<std::string>& own_path) {
  std::optional<ShellGitConfig> answer;
  for (const auto& shell : shells) {
    struct stat st{};
    if (::stat(shell.c_str(), &st) != 0) continue;
    answer = shell_git_config_from_shell(shell);
    if (answer) break;
  }
  GitLaunchConfig cfg;
  cfg.program = answer && answer->git_path ? *answer->git_path : "git";
  std::vector<std::string> folders;
  if (answer && answer->path) folders = text::split(*answer->path, ':');
  else if (own_path) folders = text::split(*own_path, ':');
  // A bare "git" has no parent folder, so nothing is added for it. For "/opt/x/git" with PATH
  // "/usr/bin" the result is "/usr/bin:/opt/x"; adding at the end keeps the shell's search order.
  auto parent = std::filesystem::path(cfg.program).parent_path().string();
  if (!parent.empty()) {
    bool listed = false;
    for (const auto& f : folders)
      if (!f.empty() && same_folder(f, parent)) listed = true;
    if (!listed) folders.push_back(parent);
  }
  if (folders.empty()) return cfg;
  std::string joined;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // PATH has no way to escape a colon. The other folders came from splitting at colons, so only
    // the added git folder can hold one; the path is then left unset, and git still runs by its
    // full name.
    if (folders[i].find(':') != std::string::npos) return cfg;
    if (i) joined += ':';
    joined += folders[i];
  }
  cfg.path = joined;
  return cfg;
}

// A local static is initialised once, even with several threads calling. SHELL and PATH therefore
// have to be right before the first call; later changes to them have no effect here.
const GitLaunchConfig& git_launch_config() {
  static const GitLaunchConfig cfg = [] {
    return detect_git_launch_config(process::login_shells(), env_text("PATH"));
  }();
  return cfg;
}

process::Spec git_command() {
  const auto& cfg = git_launch_config();
  process::Spec spec;
  spec.program = cfg.program;
  spec.args = fixed_git_args();
  if (cfg.path) spec.env_overrides["PATH"] = *cfg.path;
  platform::use_english_git(spec);
  return spec;
}

// Needs no login-shell probe, so it does not wait for a shell profile to load.
process::Spec plain_git_command(const std::vector<std::string>& args) {
  process::Spec spec;
  spec.program = "git";
  spec.args = plain_git_safety_args();
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  platform::use_english_git(spec);
  return spec;
}

// Keeps error messages about the subcommand: "-c", "commit.gpgsign=false", "commit" gives
// "commit". Only one leading pair is looked past.
std::string git_label(const std::vector<std::string>& args) {
  if (args.size() >= 3 && args[0] == "-c") return args[2];
  return args.empty() ? std::string() : args[0];
}

process::Result run_git_raw(const std::string& folder, const std::vector<std::string>& args,
                            std::optional<std::string> stdin_data) {
  auto spec = git_command();
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = folder;
  spec.stdin_data = std::move(stdin_data);
  return process::run(spec);
}

void run_git(const std::string& folder, const std::vector<std::string>& args) {
  process::Result r;
  try {
    r = run_git_raw(folder, args);
  } catch (const process::SpawnError& e) {
    fail("Failed to run git {}: {}", git_label(args), fs::error_text(e.code));
  }
  if (!r.success()) fail("git {} failed: {}", git_label(args), text::utf8_lossy(r.err));
}

// A successful run that prints nothing gives an empty string, so callers can tell it from a
// failure.
std::optional<std::string> git_stdout(const std::string& folder, const std::vector<std::string>& args) {
  try {
    auto r = run_git_raw(folder, args);
    if (!r.success()) return std::nullopt;
    return text::utf8_lossy(r.out);
  } catch (const process::SpawnError&) {
    return std::nullopt;
  }
}

bool git_stdout_lines(const std::string& folder, const std::vector<std::string>& args,
                      const process::LineFn& on_line) {
  internal::RunOptions options;
  options.on_stdout_line = on_line;
  // The lines go to the callback only; holding the output as well would defeat streaming a long
  // listing.
  options.keep_stdout = false;
  try {
    return internal::run(folder, args, options).success();
  } catch (const process::SpawnError&) {
    return false;
  }
}

}  // namespace velto::git
