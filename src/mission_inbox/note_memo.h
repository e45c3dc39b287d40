// What the replay check has learnt of mission notes, kept across polls in this process: a
// note whose file has not changed since it was read or written here (same device, inode,
// size, modification and change times) is not read again to learn whether it belongs to a
// mission. A repeat poll of a whole inbox then costs one lstat per note.
#pragma once

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velto::mission_inbox {

class NoteMemo {
 public:
  // mission_cycle::is_mission_note_of for the file at `path`, which must be a regular file
  // (no link is followed); read only when the file changed since it was last seen here.
  bool is_note_of(const std::string& path, std::string_view mission_id);
  // The same for the file `name` in the open folder `dir_fd`, `path` being its full path:
  // the file is looked at from the folder, without walking the whole path again.
  bool is_note_of(const std::string& path, std::string_view mission_id, int dir_fd, const char* name);
  // The file at `path` was just created with `text` for `mission_id`: remembered as if read,
  // unless it already differs from `text` in kind or size.
  void wrote(const std::string& path, std::string_view text, std::string_view mission_id);

 private:
  struct Identity {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime, ctime;
    bool operator==(const Identity& other) const;
  };
  struct Entry {
    Identity identity;
    std::string mission_id;
    bool match;
  };
  static Identity identity_of(const struct stat& st);
  void remember(const std::string& path, const Identity& identity, std::string_view mission_id, bool match);

  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// The process's memo (every poll shares it; safe from any thread).
NoteMemo& note_memo();

}  // namespace velto::mission_inbox
