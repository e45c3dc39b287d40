// File helpers: whole-file reads, the atomic replace every whole-file writer uses, the
// one write loop.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace velto::fs {

struct AtomicWriteOptions {
  bool sync = false;            // fsync the file and its folder (crash-safe, slower)
  unsigned default_mode = 0666; // mode of a new file, before the umask
  // Asked once the new bytes are complete (and synced, with `sync`) in the temporary file, right
  // before they take the file's place: an error from it stops the write there, the old
  // file untouched. A writer that must not replace bytes it has not seen checks here,
  // so that only the rename itself is left between its check and the replace.
  std::function<std::optional<std::error_code>()> before_replace;
};

// Replaces `path` with `bytes`: a temporary file in the same folder (".NAME.xxxxxxxx.tmp")
// is written, flushed and renamed over the target, which keeps the old file's mode (and
// owner where allowed). On failure the old file is untouched and the temporary file
// removed. The writer holds an flock on the temporary file until it is renamed, so that
// one a crash left behind can be told from one still being written. Returns the error,
// or nothing on success.
std::optional<std::error_code> atomic_write(const std::string& path, std::string_view bytes,
                                            const AtomicWriteOptions& options = {});

// The same with the bytes produced by `write` on the open temporary file, so that a large
// output need not be held in memory whole; its error stops the write, the old file untouched.
std::optional<std::error_code> atomic_write_with(const std::string& path,
                                                 const std::function<std::optional<std::error_code>(int fd)>& write,
                                                 const AtomicWriteOptions& options = {});

// EINVAL for a path holding a NUL byte, else nothing. The system would see such a path
// cut at the NUL, which names another file ("a.md\0/../x.md" is "a.md"): it is refused
// as the system refuses an invalid path. Every helper here checks it; code that hands a
// path it was given to the system itself checks it first.
std::optional<std::error_code> check_path(std::string_view path);

// The gitignore pattern of atomic_write's temporary files.
inline constexpr const char* kAtomicTempPattern = ".*.????????.tmp";
// True for a name atomic_write gives its temporary files.
bool is_atomic_temp_name(std::string_view name);
// Deletes `path`, a temporary file of atomic_write, when no writer holds it any more (its
// writer ended before renaming it) and it was last written at least `min_age` ago (the
// age covers the instant between a writer's creating the file and taking its lock).
// True when it was deleted.
bool remove_abandoned_temp(const std::string& path, std::chrono::seconds min_age);

// Reads the whole file; sets `ec` on failure.
std::string read_file(const std::string& path, std::error_code& ec);

// A whole file mapped read-only (pages taken from the page cache, no copy). Only for files
// that are replaced by rename, never shortened in place (reading a truncated mapping
// faults). Empty files give an empty view.
class MappedFile {
 public:
  static std::optional<MappedFile> open(const std::string& path, std::error_code& ec);
  MappedFile(MappedFile&& o) noexcept : data_(o.data_), size_(o.size_) { o.data_ = nullptr, o.size_ = 0; }
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  ~MappedFile();
  std::string_view view() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};
// True when the path's metadata can be read, following symbolic links.
bool exists(const std::string& path);
// Creates the folder and its missing ancestors (mode 0777 before the umask).
std::optional<std::error_code> create_dirs(const std::string& path);
// The system's text for an error, as shown in "Failed to ...: {}" messages.
std::string error_text(const std::error_code& ec);
// The parent folder of a path ("" when none).
std::string parent(const std::string& path);

// Writes all of `bytes` to the open file, going on after partial and interrupted writes;
// a write that takes nothing gives EIO. Returns the error, or nothing.
std::optional<std::error_code> write_all(int fd, std::string_view bytes);

// The file a write of `path` should replace: the final target of a symbolic link (so a
// linked file stays linked), else `path` itself (also for a broken link).
std::string link_target(const std::string& path);

// An exclusive advisory lock (flock) on a lock file, held while the object lives. The
// kernel drops it when the holder ends, so a crashed holder never leaves a stale lock;
// the lock file itself stays where it is (deleting it would let two holders lock two
// different files).
class FileLock {
 public:
  enum class Wait { Yes, No };
  // Creates the lock file when missing (owner-only). Nothing when another holder has the
  // lock and `wait` is No, or on a failure (then `ec` is set).
  static std::optional<FileLock> acquire(const std::string& path, Wait wait, std::error_code& ec);
  FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Creates `path` with `bytes` only if nothing is there yet, never through a planted link:
// the bytes go to a temporary file in the same folder, which then takes the name with
// link(2) (EEXIST when the name is taken, by a file, folder or dangling link). Nothing is
// left behind on failure.
std::optional<std::error_code> create_new(const std::string& path, std::string_view bytes);
// The claim step alone: gives the written temporary file `temp` the new name `path` (as
// above) and removes the temporary name on success; on failure `temp` stays.
std::optional<std::error_code> claim_new(const std::string& temp, const std::string& path);

}  // namespace velto::fs
