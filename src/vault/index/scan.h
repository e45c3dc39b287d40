// The vault scan: every file of a vault folder as a `VaultEntry` (Markdown notes parsed,
// other files described by name and metadata), newest first; single-file reloads; the
// re-parse of listed files; and the folder tree.
#pragma once

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "git/dates.h"
#include "vault/model/entry.h"
#include "vault/model/parsing.h"

namespace velto::vault {

// The walk's files: (full path, vault-relative path), hidden folders and dot-files left out.
struct ScannedFile {
  std::string path;
  std::string relative;
};
// The vault's files as the scan lists them; with `leftovers`, the temporary files that
// interrupted saves may have left in the folders walked are gathered there too.
std::vector<ScannedFile> scan_all_files(const std::string& vault, std::vector<std::string>* leftovers = nullptr);

// Replays the rename journal, walks the vault and parses every file (in parallel).
// Throws CommandError "Vault path does not exist: {}" / "Vault path is not a directory: {}".
std::vector<VaultEntry> scan_vault(const std::string& vault, const git::FileDates& dates);
// The same while the git dates are still being read (the files are parsed meanwhile).
std::vector<VaultEntry> scan_vault_reading_dates(const std::string& vault, std::future<git::FileDates> dates);
// One file, no git dates; "File does not exist: {}" when missing.
VaultEntry reload_entry(const std::string& path);
// A file that is not a Markdown note: name, kind, dates and size.
VaultEntry parse_non_md_file(const std::string& path, std::optional<GitDates> dates);
// The entry of one path by its extension (exactly "md" -> Markdown note).
VaultEntry parse_by_kind(const std::string& path, std::optional<GitDates> dates);
// The entries of the given vault-relative paths that are regular files and parse, in order.
std::vector<VaultEntry> parse_changed_entries(const std::string& vault, const std::vector<std::string>& relative,
                                              const git::FileDates& dates);
// Stable: newest `modifiedAt` first, entries without one last.
void sort_entries_newest_first(std::vector<VaultEntry>& entries);
// Reorders the entries within the array: afterwards entries[k] is what entries[order[k]]
// was (`order` is a permutation of the positions).
void permute_in_place(std::vector<VaultEntry>& entries, const std::vector<std::size_t>& order);
// The order of that sort: true when a `modifiedAt` of `a` sorts before one of `b`.
bool newer_first(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b);
// The sub-folders of `folder` (hidden ones, "type", "Inbox", "_velto", "Recommendations"
// left out), each with its sub-tree, sorted by lower-case name; stops at link loops.
std::vector<FolderNode> build_tree(const std::string& root, const std::string& folder);
// "markdown", "text" or "binary" for a file name.
std::string file_kind_for_name(const std::string& filename);
// The YAML top-level "name" text of a .yml/.yaml file, if any.
std::optional<std::string> extract_yml_name(const std::string& path);

}  // namespace velto::vault
