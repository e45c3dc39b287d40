// The dates and size of any file, as the note model records them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace velto::vault {

struct FileMetadata {
  std::optional<std::uint64_t> modified;  // whole seconds; absent before 1970 or unknown
  std::optional<std::uint64_t> created;   // birth time; absent when the file system has none
  std::uint64_t size = 0;
};

// Follows symbolic links. Throws CommandError "Failed to stat {}: {}".
FileMetadata read_file_metadata(const std::string& path);
// The same, as a value or nothing (no exception).
std::optional<FileMetadata> try_read_file_metadata(const std::string& path, std::error_code* ec = nullptr);
// The same for an open file (one statx call); `regular` tells whether it is a regular file.
std::optional<FileMetadata> try_read_fd_metadata(int fd, bool* regular = nullptr, std::error_code* ec = nullptr);

}  // namespace velto::vault
