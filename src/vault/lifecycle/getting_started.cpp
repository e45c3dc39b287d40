/*
 * Tells whether a folder counts as a vault and builds the starter vault through git and file
 * steps. Creation runs in a fixed order: clone, resolve the canonical path, drop the remotes,
 * refresh AGENTS.md, repair the config files, then commit if git reports changes. The steps after
 * the clone share that canonical path. A step that fails ends the run through fail(), whose
 * CommandError vault_exists catches when there is no Documents folder.
 */
#include "vault/lifecycle/getting_started.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/fs.h"
#include "core/process.h"
#include "core/text.h"
#include "git/clone.h"
#include "git/commit.h"
#include "git/connect.h"
#include "git/repo.h"
#include "git/runner.h"
#include "platform/user_dirs.h"
#include "vault/lifecycle/config_seed.h"

namespace velto::vault::getting_started {
namespace {

namespace stdfs = std::filesystem;

// The path as its components, ignoring repeated separators, a trailing separator and "."
// components; nothing is resolved.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  // Path iteration gives an empty part for a trailing separator, so "/a//b/./" ends up as "/",
  // "a", "b"; ".." stays as a part of its own.
  for (const auto& part : stdfs::path(path)) {
    auto s = part.string();
    if (s.empty() || s == ".") continue;
    out.push_back(s);
  }
  return out;
}

bool is_regular(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_regular_file(p, ec);
}

}  // namespace

const std::string_view kDefaultStarterRepoUrl = "https://github.com/velto-app/getting-started-vault.git";

std::string starter_repo_url() {
  // A value that is not valid UTF-8 is passed over in favour of the built-in address.
  if (const char* v = std::getenv("VELTO_GETTING_STARTED_REPO_URL"); v && text::is_valid_utf8(v)) return v;
  return std::string(kDefaultStarterRepoUrl);
}

std::string default_vault_path() {
  auto docs = platform::documents_dir();
  if (!docs) fail("Could not determine Documents directory");
  return (stdfs::path(*docs) / "Getting Started").string();
}

bool vault_exists(const std::string& path) {
  std::error_code ec;
  bool is_dir = stdfs::is_directory(path, ec);
  std::string def;
  try {
    def = default_vault_path();
  } catch (const CommandError&) {
    // With no Documents folder there is no default path to compare with, so being a folder is
    // enough.
    return is_dir;
  }
  if (!is_dir) return false;
  // Compared as text, so a spelling of the default folder with ".." in it differs and skips the
  // marker check.
  if (components(path) != components(def)) return true;
  stdfs::path p(path);
  return is_regular(p / "type.md") && is_regular(p / "note.md") &&
         (is_regular(p / "welcome.md") || is_regular(p / "views" / "active-projects.yml"));
}

std::string create_getting_started_vault(const std::string& target_raw) {
  auto url = starter_repo_url();
  auto target = text::utf8_lossy(target_raw);
  if (text::trim(target).empty()) fail("Target path is required");
  velto::git::clone::clone_repo(url, target);

  std::error_code ec;
  auto canonical = stdfs::canonical(target, ec);
  if (ec) fail("Failed to resolve vault path '{}': {}", target, fs::error_text(ec));
  auto vault = canonical.string();
  if (!text::is_valid_utf8(vault)) fail("Vault path '{}' is not valid UTF-8", text::utf8_lossy(vault));

  velto::git::connect::disconnect_all_remotes(vault);

  auto agents = config_seed::guidance_paths(vault).agents;
  const auto& managed = config_seed::managed_agents_text();
  bool write = true;
  // The link itself is looked at, so a dangling link still takes the read path; with no entry at
  // all, `write` stays true and the managed text is created.
  if (stdfs::exists(stdfs::symlink_status(agents, ec))) {
    auto current = fs::read_file(agents, ec);
    if (ec) fail("Failed to read {}: {}", agents, fs::error_text(ec));
    write = current != managed && text::is_valid_utf8(current) && config_seed::agents_content_can_be_refreshed(current);
    if (!text::is_valid_utf8(current)) fail("Failed to read {}: {}", agents, "stream did not contain valid UTF-8");
  }
  // Replaced whole at the link's target, as the guidance files always are.
  if (write)
    if (auto e = fs::atomic_write(fs::link_target(agents), managed, {.sync = true})) fail("Failed to write {}: {}", agents, fs::error_text(*e));

  // Has to come before the status check, so that files it adds or changes land in the commit.
  config_seed::repair_config_files(vault);

  process::Result status;
  try {
    auto spec = velto::git::plain_git_command({"status", "--porcelain"});
    spec.cwd = vault;
    status = process::run(spec);
  } catch (const process::SpawnError& e) {
    fail("Failed to inspect cloned vault status: {}", fs::error_text(e.code));
  }
  if (!status.success()) fail("git status failed: {}", text::trim(text::utf8_lossy(status.err)));
  if (!text::trim(text::utf8_lossy(status.out)).empty()) {
    velto::git::ensure_author_config(vault);
    velto::git::commit::git_commit(vault, std::string(kPrepareCommitMessage));
  }
  return vault;
}

}  // namespace velto::vault::getting_started
