// Folder operations of the folder tree: create a folder, delete one with everything in
// it, and rename one in place. All act on the file system only (no link rewrite, no journal).
#pragma once

#include <string>
#include <string_view>
#include <optional>

#include "vault/edit/boundary.h"

namespace velto::vault {

struct FolderRename {
  std::string old_path;  // vault-relative, "/"-separated
  std::string new_path;
};

// The trimmed relative folder path: "Folder path cannot be empty", "Folder path must be
// relative to the vault root", "Folder path cannot escape the vault root".
std::string ensure_relative_folder_path(std::string_view folder_path);
// A relative path as shown: lossy UTF-8, backslashes turned into "/".
std::string display_relative_path(std::string_view relative);

// Creates `name` (below `parent`, a vault-relative folder, when given) and any missing
// folders on the way; returns the name. "Path must stay inside the active vault" for an
// absolute path, "..", a hidden name or a target outside the vault; "Invalid folder
// name", "Folder '{}' already exists", "Failed to create folder: {}".
std::string create_folder(const VaultBoundary& vault, const std::string& name, const std::optional<std::string>& parent);
// Deletes the folder and everything below it (links are removed, never followed). The
// folder must resolve inside the vault: a link that leads out of it is refused.
std::string delete_folder(const std::string& vault_root, std::string_view folder_path);
// Renames the folder's last component; an existing entry of the new name (an empty
// folder included) is never replaced.
FolderRename rename_folder(const std::string& vault_root, std::string_view folder_path, std::string_view new_name);

}  // namespace velto::vault
