// File helpers: whole-file reads, the atomic replace every whole-file writer uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace velto::fs {

struct AtomicWriteOptions {
  bool sync = false;            // fsync the file and its folder (crash-safe, slower)
  unsigned default_mode = 0666; // mode of a new file, before the umask
};

// Replaces `path` with `bytes`: a temporary file in the same folder is written, flushed
// and renamed over the target, which keeps the old file's mode (and owner where allowed). On failure the old file
// is untouched and the temporary file removed. Returns the error, or nothing on success.
std::optional<std::error_code> atomic_write(const std::string& path, std::string_view bytes,
                                            const AtomicWriteOptions& options = {});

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

// Writes `bytes` to `path` in place (create or truncate, then write), for files the
// application rewrites whole without a temporary copy. Returns the error, or nothing.
std::optional<std::error_code> write_in_place(const std::string& path, std::string_view bytes);

}  // namespace velto::fs
