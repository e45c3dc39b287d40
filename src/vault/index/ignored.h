// Hiding git-ignored files: asks git which of a batch of vault-relative paths its ignore
// rules exclude (one check-ignore run per call) and drops those. Fails open: when git
// cannot answer, nothing is hidden.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vault/model/entry.h"

namespace velto::vault {

std::vector<VaultEntry> filter_gitignored_entries(const std::string& vault, std::vector<VaultEntry> entries, bool hide);
std::vector<FolderNode> filter_gitignored_folders(const std::string& vault, std::vector<FolderNode> trees, bool hide);
std::vector<std::string> filter_gitignored_paths(const std::string& vault, std::vector<std::string> paths, bool hide);
// For each path, whether it is hidden as git-ignored (all false when `hide` is off).
std::vector<char> gitignored_flags(const std::string& vault, const std::vector<std::string>& paths, bool hide);

// The paths of the list that git reports as ignored (empty when git gives no answer or
// the vault holds no .gitignore at all).
std::unordered_set<std::string> ignored_relative_paths(const std::string& vault, const std::vector<std::string>& relative);
// "/"-separated, no leading "./", no "/" at either end.
std::string normalize_relative_path(std::string_view p);
// The path relative to the vault (whole components), or nothing outside it or for the vault.
std::optional<std::string> relative_path(const std::string& vault, const std::string& path);
// True when the set holds the path or any of its parent folders.
bool path_or_parent_is_ignored(const std::string& rel, const std::unordered_set<std::string>& ignored);

}  // namespace velto::vault
