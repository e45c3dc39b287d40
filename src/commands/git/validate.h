// The guard every vault-scoped git command applies to its vaultPath: "~" expanded, then
// the path must name the active vault.
#pragma once

#include <string>

namespace velto::commands::git {

// The vault folder (tilde-expanded, not canonicalised) or the boundary's CommandError.
std::string validate_git_vault_path(const std::string& vault_path);

}  // namespace velto::commands::git
