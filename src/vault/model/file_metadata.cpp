/*
 * Gets a file's dates and size from statx, either by path or from an open descriptor, and converts
 * both results in one place. The throwing reader is a wrapper over the path version.
 */
#include "vault/model/file_metadata.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/error.h"
#include "core/fs.h"

namespace velto::vault {
namespace {

// Call it straight after the failing call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::optional<std::uint64_t> seconds(std::int64_t s) {
  // A cast would wrap: -1 would become 18446744073709551615, a date far in the future.
  if (s < 0) return std::nullopt;
  return static_cast<std::uint64_t>(s);
}

FileMetadata metadata_of(const struct statx& sx) {
  FileMetadata m;
  // The mask says which fields were filled in; unchecked, a missing birth time would read as 0,
  // meaning 1970.
  if (sx.stx_mask & STATX_MTIME) m.modified = seconds(sx.stx_mtime.tv_sec);
  if (sx.stx_mask & STATX_BTIME) m.created = seconds(sx.stx_btime.tv_sec);
  m.size = sx.stx_size;
  return m;
}
}  // namespace

std::optional<FileMetadata> try_read_fd_metadata(int fd, bool* regular, std::error_code* ec) {
  struct statx sx{};
  // The empty path with AT_EMPTY_PATH queries the descriptor itself.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MTIME | STATX_BTIME | STATX_SIZE, &sx) != 0) {
    if (ec) *ec = last_error();
    return std::nullopt;
  }
  if (regular) *regular = S_ISREG(sx.stx_mode);
  return metadata_of(sx);
}

std::optional<FileMetadata> try_read_file_metadata(const std::string& path, std::error_code* ec) {
  struct statx sx{};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME | STATX_SIZE, &sx) != 0) {
    if (ec) *ec = last_error();
    return std::nullopt;
  }
  return metadata_of(sx);
}

FileMetadata read_file_metadata(const std::string& path) {
  std::error_code ec;
  auto m = try_read_file_metadata(path, &ec);
  if (!m) fail("Failed to stat {}: {}", path, fs::error_text(ec));
  return *m;
}

}  // namespace velto::vault
