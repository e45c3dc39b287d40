/*
 * Lists a folder tree by recursion and hands each entry that passes the options to the visitor.
 * One path buffer serves the whole walk: each level remembers the length it started with and cuts
 * back to it before adding a name. A false result travels up through the levels and ends the walk,
 * while folders that cannot be opened or lie too deep count as finished.
 */
#include "core/walk.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace velto::fs {
namespace {

// Device and inode together name a folder whichever path or link led to it.
struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId& o) const { return dev == o.dev && ino == o.ino; }
};

bool is_hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

WalkKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return WalkKind::File;
  if (S_ISDIR(mode)) return WalkKind::Folder;
  if (S_ISLNK(mode)) return WalkKind::Link;
  return WalkKind::Other;
}

// Keeps references to the options and the visitor, so both must outlive the walker.
class Walker {
 public:
  Walker(const std::string& root, const WalkOptions& options, const WalkVisitor& visitor)
      : options_(options), visitor_(visitor), root_size_(root.size()), path_(root) {
    struct stat st{};
    // The root goes in first, so a link from below back to it is recognised as a loop.
    if (options_.follow_links && ::stat(root.c_str(), &st) == 0) ancestors_.push_back({st.st_dev, st.st_ino});
  }

  // Lists the folder at `path_`; false when the visitor stopped.
  bool folder(std::size_t depth) {
    if (depth > options_.max_depth) return true;
    DIR* d = ::opendir(path_.c_str());
    if (!d) return true;
    const std::size_t base = path_.size();
    std::vector<std::pair<std::string, FolderId>> later;  // FolderByFolder: (name, id) to enter
    bool go_on = true;
    while (dirent* de = ::readdir(d)) {
      std::string_view name = de->d_name;
      if (name == "." || name == "..") continue;
      if (options_.skip_hidden && is_hidden(name)) continue;
      path_.resize(base);
      path_ += '/';
      path_ += name;
      bool is_link = false;
      WalkKind kind;
      if (!entry_kind(d, de, kind, is_link)) continue;
      FolderId id{};
      if (kind == WalkKind::Folder) {
        // Applies to folders alone: a file with one of these names is still visited.
        if (std::find(options_.skip_folders.begin(), options_.skip_folders.end(), name) != options_.skip_folders.end())
          continue;
        if (options_.follow_links) {
          struct stat st{};
          if (::stat(path_.c_str(), &st) != 0) continue;
          id = {st.st_dev, st.st_ino};
          // A link back to a folder on the current path would never end.
          if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) continue;
        }
      }
      // The views point into the path buffer and the listing, which change after the visitor
      // returns, so a visitor must copy what it keeps. The + 1 skips the slash: root "/v" and path
      // "/v/sub/b.md" give "sub/b.md".
      const WalkEntry entry{path_, name, std::string_view(path_).substr(root_size_ + 1), kind, is_link, depth};
      const WalkStep step = visitor_(entry);
      if (step == WalkStep::Stop) {
        go_on = false;
        break;
      }
      if (kind != WalkKind::Folder || step == WalkStep::Skip) continue;
      if (options_.order == WalkOrder::FolderByFolder) {
        // The name is copied because the listing is closed before these folders are entered.
        later.emplace_back(std::string(name), id);
        continue;
      }
      // The listing stays open during this recursion, so nested order holds one open folder for
      // each level.
      if (!enter(id, depth + 1)) {
        go_on = false;
        break;
      }
    }
    ::closedir(d);
    for (std::size_t i = 0; go_on && i < later.size(); ++i) {
      path_.resize(base);
      path_ += '/';
      path_ += later[i].first;
      go_on = enter(later[i].second, depth + 1);
    }
    path_.resize(base);
    return go_on;
  }

 private:
  // Push and pop are paired, so the list holds just the chain from the root to the current folder.
  // A folder reached twice by separate links is walked twice.
  bool enter(const FolderId& id, std::size_t depth) {
    if (options_.follow_links) ancestors_.push_back(id);
    const bool go_on = folder(depth);
    if (options_.follow_links) ancestors_.pop_back();
    return go_on;
  }

  // The entry's type from the folder listing where it says, else from a stat of the
  // entry (of its target when links are followed); false when it cannot be had.
  bool entry_kind(DIR* d, const dirent* de, WalkKind& kind, bool& is_link) const {
    if (de->d_type == DT_DIR || de->d_type == DT_REG) {
      kind = de->d_type == DT_DIR ? WalkKind::Folder : WalkKind::File;
      return true;
    }
    struct stat st{};
    if (options_.follow_links) {
      if (de->d_type == DT_LNK) {
        is_link = true;
      } else if (de->d_type == DT_UNKNOWN) {
        // The listing gave no type, so the entry itself is examined first to learn whether it is a
        // link; the stat below then describes its target.
        if (::fstatat(::dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        is_link = S_ISLNK(st.st_mode);
      }
      if (::stat(path_.c_str(), &st) != 0) return false;  // a broken link, or unreadable
      kind = kind_of(st.st_mode);
      return true;
    }
    if (de->d_type != DT_UNKNOWN) {
      kind = de->d_type == DT_LNK ? WalkKind::Link : WalkKind::Other;
    } else {
      if (::fstatat(::dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
      kind = kind_of(st.st_mode);
    }
    is_link = kind == WalkKind::Link;
    return true;
  }

  const WalkOptions& options_;
  const WalkVisitor& visitor_;
  const std::size_t root_size_;
  std::string path_;
  std::vector<FolderId> ancestors_;
};

}  // namespace

bool walk(const std::string& root, const WalkOptions& options, const WalkVisitor& visitor) {
  return Walker(root, options, visitor).folder(0);
}

}  // namespace velto::fs
