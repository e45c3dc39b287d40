// Repository set-up for new vaults on top of the git runner: clone with its address and
// destination checks, detaching from remotes, the local author identity, the default
// .gitignore, the first commit and a plain commit with the unsigned retry.
#pragma once

#include <string>
#include <string_view>

namespace velto::vault::git_setup {

// The author identity written into a vault that has none.
inline constexpr std::string_view kAuthorName = "Velto";
inline constexpr std::string_view kAuthorEmail = "vault@velto.app";

// Checks the address (https://, ssh:// or user@host:path) and the destination (absent or
// an empty folder), clones without prompts, removes the destination when git fails.
// Gives "Cloned to {}".
std::string clone_repo(const std::string& url, const std::string& dest);
// Removes every remote, then unsets the current branch's upstream (ignoring how that ends).
void disconnect_all_remotes(const std::string& vault);
// Sets user.name / user.email locally when they are not set.
void ensure_author_config(const std::string& vault);
// Writes the default .gitignore when nothing is there.
void ensure_gitignore(const std::string& vault);
// init, author identity, .gitignore, add, unsigned commit "Initial vault setup".
void init_repo(const std::string& vault);
// add -A, author identity, commit (again without signing when signing failed).
std::string git_commit(const std::string& vault, const std::string& message);

}  // namespace velto::vault::git_setup
