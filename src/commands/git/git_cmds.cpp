// The front-end's git commands: each resolves its vault with validate_git_vault_path and
// calls the git module.
#include <sys/stat.h>

#include "commands/expand_tilde.h"
#include "commands/git/validate.h"
#include "core/paths.h"
#include "core/text.h"
#include "git/clone.h"
#include "git/commit.h"
#include "git/conflict.h"
#include "git/connect.h"
#include "git/history.h"
#include "git/pulse.h"
#include "git/remote.h"
#include "git/repo.h"
#include "git/status.h"
#include "lib/dispatcher.h"

namespace velto::commands::git {
namespace {

using json::Json;
namespace g = velto::git;

// A path other than the active vault throws CommandError here. The handlers that take further
// arguments keep the result in a local first, so this refusal comes before any complaint about
// those arguments.
std::string vault_of(lib::Context& c) { return validate_git_vault_path(c.args.text("vaultPath")); }

// Constructing this constant at program start is what ties the command name to its handler; no
// other code refers to it.
const lib::CommandRegistrar init_git_repo_cmd("init_git_repo", [](lib::Context& c) -> Json {
  g::init_git_repo(c.args.text("vaultPath"));
  return nullptr;
});

const lib::CommandRegistrar is_git_repo_cmd("is_git_repo", [](lib::Context& c) -> Json {
  std::string vault;
  try {
    vault = vault_of(c);
  } catch (const CommandError&) {
    // Any CommandError from resolving the vault becomes a plain false, so asking about a folder
    // that is not the active vault is a question with an answer, not a failure.
    return false;
  }
  struct stat st{};
  // Only a directory counts: a `.git` file, as linked worktrees and submodules have, gives false.
  // When stat fails, the && stops before st_mode is read.
  return ::stat(paths::join(vault, ".git").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
});

const lib::CommandRegistrar git_commit_cmd("git_commit", [](lib::Context& c) -> Json {
  // Resolved in its own statement because C++ leaves the evaluation order of call arguments open;
  // inline, `message` could be read before the vault is checked.
  auto vault = vault_of(c);
  return g::commit::git_commit(vault, c.args.text("message"));
});

const lib::CommandRegistrar clone_git_repo_cmd("clone_git_repo", [](lib::Context& c) -> Json {
  return g::clone::clone_repo(text::trim(c.args.text("url")), expand_tilde(c.args.text("localPath")));
});

const lib::CommandRegistrar git_remote_status_cmd("git_remote_status", [](lib::Context& c) -> Json {
  return g::remote::to_json(g::remote::git_remote_status(vault_of(c)));
});

const lib::CommandRegistrar git_pull_cmd("git_pull", [](lib::Context& c) -> Json {
  return g::remote::to_json(g::remote::git_pull(vault_of(c)));
});

const lib::CommandRegistrar git_push_cmd("git_push", [](lib::Context& c) -> Json {
  return g::remote::to_json(g::remote::git_push(vault_of(c)));
});

const lib::CommandRegistrar git_add_remote_cmd("git_add_remote", [](lib::Context& c) -> Json {
  // The arguments sit inside a `request` record, so vault_of cannot read them. The record may come
  // as an object or as an array with the vault path first.
  auto [vault_path, remote_url] = c.args.read_record("request", [](const Json& v) {
    json::RecordReader r(v, "GitAddRemoteRequest", {"vaultPath", "remoteUrl"});
    return std::pair{r.req_string("vaultPath"), r.req_string("remoteUrl")};
  });
  auto vault = validate_git_vault_path(vault_path);
  return g::remote::to_json(g::connect::git_add_remote(vault, remote_url));
});

const lib::CommandRegistrar get_vault_pulse_cmd("get_vault_pulse", [](lib::Context& c) -> Json {
  auto vault = vault_of(c);
  // An absent or null `limit` means 20 commits, and an absent `skip` means starting from the
  // first.
  auto commits = g::pulse::get_vault_pulse(vault, c.args.opt_whole("limit").value_or(20),
                                           c.args.opt_whole("skip").value_or(0));
  Json a = Json::array();
  for (const auto& commit : commits) a.push_back(g::pulse::to_json(commit));
  return a;
});

const lib::CommandRegistrar get_last_commit_info_cmd("get_last_commit_info", [](lib::Context& c) -> Json {
  auto info = g::pulse::get_last_commit_info(vault_of(c));
  // Having no commit to describe is answered as null, not as an error.
  return info ? g::pulse::to_json(*info) : Json(nullptr);
});

const lib::CommandRegistrar get_modified_files_cmd("get_modified_files", [](lib::Context& c) -> Json {
  Json a = Json::array();
  for (const auto& f : g::status::get_modified_files(vault_of(c))) a.push_back(g::status::to_json(f));
  return a;
});

const lib::CommandRegistrar git_discard_file_cmd("git_discard_file", [](lib::Context& c) -> Json {
  auto vault = vault_of(c);
  // `relativePath` is passed as given, without tilde expansion, because it is read relative to the
  // vault.
  g::status::discard_file_changes(vault, c.args.text("relativePath"));
  return nullptr;
});

const lib::CommandRegistrar get_file_diff_cmd("get_file_diff", [](lib::Context& c) -> Json {
  auto vault = vault_of(c);
  // The path gets the same expansion as the vault. With home /home/u, `~/vault/n.md` becomes
  // /home/u/vault/n.md, which lies under the expanded vault /home/u/vault; unexpanded, the two
  // would share no prefix.
  return g::history::get_file_diff(vault, expand_tilde(c.args.text("path")));
});

const lib::CommandRegistrar get_file_history_cmd("get_file_history", [](lib::Context& c) -> Json {
  auto vault = vault_of(c);
  Json a = Json::array();
  for (const auto& commit : g::history::get_file_history(vault, expand_tilde(c.args.text("path"))))
    a.push_back(g::to_json(commit));
  return a;
});

const lib::CommandRegistrar get_file_diff_at_commit_cmd("get_file_diff_at_commit", [](lib::Context& c) -> Json {
  auto vault = vault_of(c);
  return g::history::get_file_diff_at_commit(vault, expand_tilde(c.args.text("path")), c.args.text("commitHash"));
});

const lib::CommandRegistrar get_conflict_mode_cmd("get_conflict_mode", [](lib::Context& c) -> Json {
  try {
    // The try covers the lookup as well as the guard, so a CommandError from either one reads as
    // "none".
    return g::conflict::get_conflict_mode(vault_of(c));
  } catch (const CommandError&) {
    return "none";
  }
});

const lib::CommandRegistrar get_conflict_files_cmd("get_conflict_files", [](lib::Context& c) -> Json {
  return g::conflict::get_conflict_files(vault_of(c));
});

const lib::CommandRegistrar git_resolve_conflict_cmd("git_resolve_conflict", [](lib::Context& c) -> Json {
  auto vault = vault_of(c);
  g::conflict::git_resolve_conflict(vault, c.args.text("file"), c.args.text("strategy"));
  return nullptr;
});

const lib::CommandRegistrar git_commit_conflict_resolution_cmd(
    "git_commit_conflict_resolution",
    [](lib::Context& c) -> Json { return g::conflict::git_commit_conflict_resolution(vault_of(c)); });

}  // namespace
}  // namespace velto::commands::git
