// Repository set-up: the vault folder made a git repository with a local author, a
// default .gitignore and a first unsigned commit; and the shared helpers that keep a
// repository usable (author identity, default ignore file, one extra ignore rule).
#pragma once

#include <string>
#include <string_view>

namespace velto::git {

// The default .gitignore written into a vault that has none.
extern const std::string_view kDefaultGitignore;

// init, author, .gitignore, add ".", unsigned commit "Initial vault setup". Throws
// CommandError with the first failing step's message.
void init_repo(const std::string& vault);

// Sets the local user.name / user.email to the product defaults where unset locally.
void ensure_author_config(const std::string& vault);

// Writes the default .gitignore when nothing exists at that path.
void ensure_gitignore(const std::string& vault);

// Appends `rule` as its own line unless a line equal to it (trimmed) is present.
void ensure_gitignore_rule(const std::string& vault, const std::string& rule);

// Keeps files matching `rule` (a gitignore pattern) out of the vault's repository through
// its own `.git/info/exclude`, which is never committed, so the vault's .gitignore stays
// as it is. Nothing when the vault has no `.git` folder or the line is there; a failure
// to write is ignored (nothing depends on it but what git lists).
void exclude_locally(const std::string& vault, const std::string& rule);

// Why `folder` must not become a vault repository (the home folder, "/", or a broad
// personal folder without vault markers), or empty when it may. `folder` exists.
std::string broad_folder_refusal(const std::string& folder);

// The front-end's init: "~" expanded, existence, folder and broad-folder checks, then
// init_repo. Throws CommandError.
void init_git_repo(const std::string& vault_path);

}  // namespace velto::git
