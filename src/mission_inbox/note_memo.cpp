#include "mission_inbox/note_memo.h"

#include <fcntl.h>

#include "core/text.h"
#include "mission_cycle/mission_note.h"

namespace velto::mission_inbox {
namespace {

// Past this many notes the memo starts again empty: a bound on what it holds, far above
// any inbox.
constexpr std::size_t kMaxEntries = 100'000;

}  // namespace

bool NoteMemo::Identity::operator==(const Identity& o) const {
  return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
         mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
}

NoteMemo::Identity NoteMemo::identity_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

void NoteMemo::remember(const std::string& path, const Identity& identity, std::string_view mission_id, bool match) {
  std::lock_guard lock(mutex_);
  if (entries_.size() >= kMaxEntries && !entries_.count(path)) entries_.clear();
  entries_.insert_or_assign(path, Entry{identity, std::string(mission_id), match});
}

bool NoteMemo::is_note_of(const std::string& path, std::string_view mission_id) {
  return is_note_of(path, mission_id, AT_FDCWD, path.c_str());
}

bool NoteMemo::is_note_of(const std::string& path, std::string_view mission_id, int dir_fd, const char* name) {
  struct stat st{};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  // Looked at before the file is read: a change made while it is read gives it another
  // identity, so the next look reads it again.
  Identity identity = identity_of(st);
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it != entries_.end() && it->second.identity == identity && it->second.mission_id == mission_id)
      return it->second.match;
  }
  bool match = mission_cycle::is_mission_note_of(path, mission_id);
  remember(path, identity, mission_id, match);
  return match;
}

void NoteMemo::wrote(const std::string& path, std::string_view text, std::string_view mission_id) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != text.size())
    return;
  // The test the read applies, on the text written.
  bool match = mission_cycle::frontmatter_value(text, "mission_id") == mission_id && text::is_valid_utf8(text);
  remember(path, identity_of(st), mission_id, match);
}

NoteMemo& note_memo() {
  static NoteMemo instance;
  return instance;
}

}  // namespace velto::mission_inbox
