// The one recursive folder walk. Every lister of a vault (scan, search, the link rewrite
// of a rename, the ignore-file check, the type-key migration, the file watcher) walks
// with it; each states its own rules for hidden names, skipped folders and symbolic links
// in `WalkOptions`, and decides in its visitor what to keep.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace velto::fs {

enum class WalkKind { File, Folder, Link, Other };

struct WalkEntry {
  const std::string& path;    // the root as given, "/", the relative path (raw bytes)
  std::string_view name;      // the last component
  std::string_view relative;  // below the root, components joined by "/"
  // The entry's own type; with `follow_links` a link counts as what it points to (and
  // `is_link` tells it was one). Without, a link is `Link` and never entered.
  WalkKind kind;
  bool is_link;
  std::size_t depth;  // 0 for the root's own entries
};

// What the visitor wants next. `Skip` on a folder: do not enter it (on anything else the
// same as `Continue`). `Stop` ends the whole walk.
enum class WalkStep { Continue, Skip, Stop };

// When a folder's contents are visited: as soon as the folder is listed (depth first, the
// order of a recursive listing), or after every entry of its parent folder.
enum class WalkOrder { Nested, FolderByFolder };

struct WalkOptions {
  // Links count as their targets: links to folders are entered (never one that leads back
  // to a folder on the current path, so loops end), broken links are left out.
  bool follow_links = false;
  // Names beginning with "." below the root (files and folders) are left out.
  bool skip_hidden = false;
  // Folders never entered nor visited, by exact name.
  std::vector<std::string_view> skip_folders;
  // The deepest folder level whose entries are listed (the root is 0).
  std::size_t max_depth = std::numeric_limits<std::size_t>::max();
  WalkOrder order = WalkOrder::Nested;
};

using WalkVisitor = std::function<WalkStep(const WalkEntry&)>;

// Walks the folders below `root` (trailing slashes kept as given in the paths), calling
// the visitor for each entry in the order the file system lists them. Folders that cannot
// be read are passed over silently. Returns false when the visitor stopped the walk.
bool walk(const std::string& root, const WalkOptions& options, const WalkVisitor& visitor);

}  // namespace velto::fs
