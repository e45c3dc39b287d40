/*
 * Turns a requested vault path into the folder git commands work on, expanding the tilde before
 * the boundary compares it.
 */
#include "commands/git/validate.h"

#include "commands/expand_tilde.h"
#include "commands/vault/boundary.h"
#include "core/text.h"

namespace velto::commands::git {

std::string validate_git_vault_path(const std::string& vault_path) {
  auto expanded = expand_tilde(vault_path);
  auto boundary = vault::VaultBoundary::from_request(expanded);
  return text::utf8_lossy(boundary.root);
}

}  // namespace velto::commands::git
