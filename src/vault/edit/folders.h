// Folder operations of the folder tree: delete a vault folder with everything in it, and
// rename one in place. Both act on the file system only (no link rewrite, no journal).
#pragma once

#include <string>
#include <string_view>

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

// Deletes the folder and everything below it (links are removed, never followed). The
// folder must resolve inside the vault: a link that leads out of it is refused.
std::string delete_folder(const std::string& vault_root, std::string_view folder_path);
// Renames the folder's last component; an existing entry of the new name (an empty
// folder included) is never replaced.
FolderRename rename_folder(const std::string& vault_root, std::string_view folder_path, std::string_view new_name);

}  // namespace velto::vault
