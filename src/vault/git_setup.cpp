/*
 * Sets up and commits to a vault's repository by running git as a child process. Failure comes in
 * two kinds: a git that cannot be started throws SpawnError, while a git that ran and failed shows
 * in the Result's status, with its own output used for the message. Both init_repo and git_commit
 * settle the author identity before committing, since git needs one to make a commit.
 */
#include "vault/git_setup.h"

#include <filesystem>
#include <regex>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/fs.h"
#include "core/process.h"
#include "core/text.h"
#include "git/runner.h"

namespace velto::vault::git_setup {
namespace {

namespace stdfs = std::filesystem;

// init_repo puts this in place before its first add, so files matching these patterns stay out of
// the first commit unless the vault brings its own .gitignore.
const char* const kDefaultGitignore =
    "# Velto app files (machine-specific, never commit)\n"
    ".velto/settings.json\n"
    "\n"
    "# macOS\n"
    ".DS_Store\n"
    ".AppleDouble\n"
    ".LSOverride\n"
    "\n"
    "# Thumbnails\n"
    "._*\n"
    "\n"
    "# Editors\n"
    ".vscode/\n"
    ".idea/\n"
    "*.swp\n"
    "*.swo\n";

// A non-zero exit is not an exception here: callers must check the Result themselves and handle
// SpawnError apart from it.
process::Result run(const std::string& folder, const std::vector<std::string>& args,
                    std::map<std::string, std::optional<std::string>> env = {}) {
  auto spec = git::git_command();
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = folder;
  for (auto& [k, v] : env) spec.env_overrides[k] = v;
  return process::run(spec);
}

// Decoded lossily, because git may echo paths that are not valid UTF-8.
std::string trimmed_err(const process::Result& r) { return text::trim(text::utf8_lossy(r.err)); }

void check_url(const std::string& raw) {
  auto url = text::trim(raw);
  if (url.empty()) fail("Enter a repository URL before continuing.");
  // The path may not begin with a slash: git@host:me/notes.git matches, git@host:/me/notes.git
  // does not.
  static const std::regex scp(R"(^[A-Za-z0-9._-]+@[A-Za-z0-9.-]+:[^/\s][^\s]*$)");
  if (text::starts_with(url, "https://") || text::starts_with(url, "ssh://")) {
    auto after = url.substr(url.find("://") + 3);
    if (after.empty() || after.front() == '/' || url.find_first_of(" \t\r\n") != std::string::npos)
      fail("Repository URL is invalid.");
    return;
  }
  if (url.find("://") == std::string::npos && std::regex_match(url, scp)) return;
  fail("Repository URL must use https://, ssh://, or git@host:path syntax.");
}

}  // namespace

// The destination must be shown absent or empty before git runs, because a failed clone deletes it
// whole. Dropping or moving those checks would put a user's existing files at risk.
std::string clone_repo(const std::string& url, const std::string& dest) {
  check_url(url);
  std::error_code ec;
  // Does not follow links, so a dangling link counts as existing and is then refused as not being
  // a directory.
  auto st = stdfs::symlink_status(dest, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) fail("Failed to inspect destination '{}': {}", dest, fs::error_text(ec));
  if (!stdfs::exists(st)) {
    // A bare relative name such as "notes" has an empty parent and needs no folder made.
    auto parent = stdfs::path(dest).parent_path();
    if (!parent.empty())
      if (auto e = fs::create_dirs(parent.string()))
        fail("Failed to create parent directory for '{}': {}", dest, fs::error_text(*e));
  } else {
    if (!stdfs::is_directory(dest, ec)) fail("Destination '{}' already exists and is not a directory", dest);
    stdfs::directory_iterator it(dest, ec);
    if (ec) fail("Failed to inspect destination '{}': {}", dest, fs::error_text(ec));
    // Equal to the end iterator from the start only when the folder has no entries.
    if (it != stdfs::directory_iterator()) fail("Destination '{}' already exists and is not empty", dest);
  }
  if (!text::is_valid_utf8(dest)) fail("Destination '{}' is not valid UTF-8", text::utf8_lossy(dest));
  process::Result r;
  try {
    auto spec = git::git_command();
    spec.args.insert(spec.args.end(), {"clone", "--quiet", text::trim(url), dest});
    // Nobody is there to answer: git fails instead of asking for credentials on the terminal, and
    // ssh starts no askpass program.
    spec.env_overrides["GIT_TERMINAL_PROMPT"] = "0";
    spec.env_overrides["SSH_ASKPASS_REQUIRE"] = "never";
    r = process::run(spec);
  } catch (const process::SpawnError& e) {
    fail("Failed to run git clone: {}", fs::error_text(e.code));
  }
  if (!r.success()) {
    // Takes away the partial clone and the destination folder itself, even one that was there,
    // empty, beforehand. A failure here is ignored so that git's own error is the one reported.
    stdfs::remove_all(dest, ec);
    auto err = trimmed_err(r);
    // Error output first, then standard output, then the bare exit status, so the message has some
    // detail in each case.
    if (err.empty()) err = text::trim(text::utf8_lossy(r.out));
    if (err.empty()) err = fmt::format("git clone exited with status {}", r.exit_code);
    fail("git clone failed: {}", err);
  }
  return fmt::format("Cloned to {}", dest);
}

void disconnect_all_remotes(const std::string& vault) {
  process::Result r;
  try {
    r = run(vault, {"remote"});
  } catch (const process::SpawnError& e) {
    fail("Failed to run git {}: {}", "remote", fs::error_text(e.code));
  }
  if (!r.success()) fail("{} failed: {}", "git remote", trimmed_err(r));
  // The names were collected in full before the first removal. The output's closing newline leaves
  // an empty last piece, skipped below.
  for (const auto& raw : text::split(text::utf8_lossy(r.out), '\n')) {
    auto name = text::trim(raw);
    if (name.empty()) continue;
    process::Result rr;
    try {
      rr = run(vault, {"remote", "remove", name});
    } catch (const process::SpawnError& e) {
      fail("Failed to run git {}: {}", "remote", fs::error_text(e.code));
    }
    // A failed removal stops the loop, with the remotes before it already gone.
    if (!rr.success()) throw CommandError(trimmed_err(rr));
  }
  // Git exits with an error when the branch has no upstream, which is a normal outcome here, so
  // the result is dropped.
  try {
    run(vault, {"branch", "--unset-upstream"});
  } catch (const process::SpawnError&) {
  }
}

void ensure_author_config(const std::string& vault) {
  for (auto [key, value] : {std::pair<std::string, std::string_view>{"user.name", kAuthorName},
                            std::pair<std::string, std::string_view>{"user.email", kAuthorEmail}}) {
    process::Result r;
    try {
      // --local reads the vault's own config alone: an identity set only in the user's global
      // config does not count, and the default is written.
      r = run(vault, {"config", "--local", key});
    } catch (const process::SpawnError& e) {
      fail("Failed to check git config {}: {}", key, fs::error_text(e.code));
    }
    // A missing key makes git exit non-zero. A key present with a blank value is treated as
    // missing too.
    if (r.success() && !text::trim(text::utf8_lossy(r.out)).empty()) continue;
    git::run_git(vault, {"config", "--local", key, std::string(value)});
  }
}

void ensure_gitignore(const std::string& vault) {
  auto path = (stdfs::path(vault) / ".gitignore").string();
  std::error_code ec;
  // A link whose target is missing still counts as present, so nothing is written through it.
  if (stdfs::exists(stdfs::symlink_status(path, ec))) return;
  if (auto e = fs::write_in_place(path, kDefaultGitignore)) fail("Failed to write .gitignore: {}", fs::error_text(*e));
}

void init_repo(const std::string& vault) {
  git::run_git(vault, {"init"});
  ensure_author_config(vault);
  ensure_gitignore(vault);
  // Must follow ensure_gitignore: the patterns then apply, and a vault with no notes still has one
  // file to commit.
  git::run_git(vault, {"add", "."});
  // Signing is turned off for this one command, so a user's signing set-up cannot stop the first
  // commit.
  git::run_git(vault, {"-c", "commit.gpgsign=false", "commit", "-m", "Initial vault setup"});
}

// The first attempt follows the user's signing settings. Only a failure whose text points to
// signing leads to a second, unsigned attempt; others are reported at once.
std::string git_commit(const std::string& vault, const std::string& message) {
  process::Result r;
  try {
    r = run(vault, {"add", "-A"});
  } catch (const process::SpawnError& e) {
    fail("Failed to run git add: {}", fs::error_text(e.code));
  }
  if (!r.success()) fail("git add failed: {}", trimmed_err(r));
  ensure_author_config(vault);
  auto commit = [&](bool unsigned_) -> process::Result {
    std::vector<std::string> args;
    // The -c option belongs to git itself and has to stand before the subcommand.
    if (unsigned_) args = {"-c", "commit.gpgsign=false"};
    args.insert(args.end(), {"commit", "-m", message});
    try {
      return run(vault, args);
    } catch (const process::SpawnError& e) {
      fail("git commit failed: {}", fmt::format("Failed to run git commit: {}", fs::error_text(e.code)));
    }
  };
  // Git reports "nothing to commit" on standard output with a non-zero exit, hence the fallback
  // when the error output is empty.
  auto detail = [](const process::Result& res) {
    auto t = trimmed_err(res);
    return t.empty() ? text::trim(text::utf8_lossy(res.out)) : t;
  };
  r = commit(false);
  if (r.success()) return text::utf8_lossy(r.out);
  auto low = text::ascii_lower(detail(r));
  auto has = [&](std::string_view s) { return low.find(s) != std::string::npos; };
  // The texts are lower case to match the lowered output. "failed to write commit object" alone
  // can have other causes, such as a full disk, so it counts only beside "sign" or "gpg".
  bool signing = has("cannot run gpg") || has("gpg failed to sign") || has("failed to sign the data") || has("gpg.ssh") ||
                 (has("failed to write commit object") && (has("sign") || has("gpg")));
  if (!signing) fail("git commit failed: {}", detail(r));
  auto again = commit(true);
  if (again.success()) return text::utf8_lossy(again.out);
  // Carries the output of the second attempt, not the signing error that led to it.
  fail("git commit signing failed; retried without signing but git commit still failed: {}", detail(again));
}

}  // namespace velto::vault::git_setup
