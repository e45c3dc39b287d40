// The vault commands' wrappers around the path guard (`vault/edit/boundary.h`): each
// resolves the request's vault, checks the paths it names, then runs the work.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/edit/boundary.h"

namespace velto::commands::vault {

using velto::vault::build_vault_root_paths;
using velto::vault::canonicalize_candidate_for_write;
using velto::vault::path_has_prefix;
using velto::vault::validate_view_filename;
using velto::vault::VaultBoundary;

// work(vault_text)
template <class F>
auto with_boundary(const std::optional<std::string>& vault, F&& work) {
  auto b = VaultBoundary::from_request(vault);
  return work(b.root);
}

// work(vault_text, resolved_path)
template <class F>
auto with_validated_path(const std::optional<std::string>& vault, std::string_view path,
                         bool for_write, F&& work) {
  auto b = VaultBoundary::from_request(vault);
  auto resolved = b.validate_path(path, for_write);
  return work(b.root, resolved);
}

// work(vault_text, resolved_paths)
template <class F>
auto with_existing_paths(const std::optional<std::string>& vault,
                         const std::vector<std::string>& paths, F&& work) {
  auto b = VaultBoundary::from_request(vault);
  auto resolved = b.validate_existing_paths(paths);
  return work(b.root, resolved);
}

// work(vault_text) after the view file-name rule.
template <class F>
auto with_view_file(const std::optional<std::string>& vault, std::string_view filename, F&& work) {
  auto b = VaultBoundary::from_request(vault);
  validate_view_filename(filename);
  return work(b.root);
}

// work(vault_text, resolved_note_path) with the note checked in read mode.
template <class F>
auto with_existing_path_in_requested_vault(const std::optional<std::string>& vault,
                                           std::string_view note_path, F&& work) {
  auto b = VaultBoundary::from_request(vault);
  auto resolved = b.validate_path(note_path, false);
  return work(b.root, resolved);
}

}  // namespace velto::commands::vault
