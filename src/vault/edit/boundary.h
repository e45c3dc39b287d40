// The path guard of every vault-scoped command: the request's vault must be the active
// vault of `vaults.json`, and every path it names must resolve (symbolic links followed)
// inside that vault's folder. Built fresh for each request; nothing is cached.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto::vault {

// The answer to any path that leads out of the vault.
inline constexpr const char* kOutsideVault = "Path must stay inside the active vault";

struct VaultBoundary {
  std::string root;            // the folder as written (after "~" expansion)
  std::string canonical_root;  // absolute, links resolved; every containment test uses it

  // Resolves the request's vault (absent or blank: the active vault). Throws CommandError
  // "No active vault selected", "Active vault is not available",
  // "Vault path must match the active vault", or the vault list's own error.
  static VaultBoundary from_request(const std::optional<std::string>& requested_vault);

  // The path (absolute, "~", or relative to `root`) as text, not canonicalised, after
  // proving it lies inside the vault. Read mode: it must exist ("File does not exist");
  // write mode: it may not exist yet. Outside: "Path must stay inside the active vault".
  std::string validate_path(std::string_view path, bool for_write) const;
  // validate_path in read mode on each path in order; the first failure is thrown.
  std::vector<std::string> validate_existing_paths(const std::vector<std::string>& paths) const;
  // True when `canonical` (already canonical) is the vault root or lies below it.
  bool contains_canonical(const std::string& canonical) const;
};

// (root, canonical root) of a vault folder; "Active vault is not available" when it does
// not resolve to a folder.
std::pair<std::string, std::string> build_vault_root_paths(std::string_view path);

// The canonical form of a path that may not exist yet: its nearest existing ancestor made
// canonical, with the missing names joined back. Throws
// "Path must stay inside the active vault" for ".." in the missing part, no existing
// ancestor, or a dangling symbolic link (whose target could lie anywhere).
std::string canonicalize_candidate_for_write(const std::string& path);

// The file-name rule of a saved view ("Filename must end with .yml", "Invalid view filename").
void validate_view_filename(std::string_view filename);

// Component-wise prefix test on canonical paths.
bool path_has_prefix(const std::string& path, const std::string& prefix);

// Both resolved (links followed; the target may not exist yet, as for
// canonicalize_candidate_for_write, so a folder can be checked before it is made):
// nothing when the target is the vault or lies inside it, else the reason: the system's
// text when the vault itself cannot be resolved, otherwise "target path escapes the
// vault" (also for a dangling link or ".." in the missing part). Needs no active vault
// (the relay writes into the one it polls for).
std::optional<std::string> path_escapes_vault(const std::string& vault, const std::string& target);

}  // namespace velto::vault
