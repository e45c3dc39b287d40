/*
 * Reads, saves and creates note files, and turns failures into messages for the user. Both kinds
 * of write run in the same order: the path is put in its I/O form, missing parent folders are
 * made, the path is checked, and the bytes go to the fs layer. A save replaces what is there and
 * retries when permission is refused; a create tries once and gives way if the name is taken. The
 * caller's own spelling of the path is carried along for the messages.
 */
#include "vault/edit/file.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"

namespace velto::vault {
namespace {

bool is_permission(const std::error_code& ec) {
  return ec.value() == EACCES || ec.value() == EPERM;
}

// Has to run before validate_save_path, which refuses a missing parent. An empty parent means a
// bare file name, with nothing to make.
void ensure_parent(const std::string& io_path, const std::string& shown, std::string_view verb) {
  auto parent = fs::parent(io_path);
  if (parent.empty() || fs::exists(parent)) return;
  if (auto ec = fs::create_dirs(parent)) throw CommandError(note_io_error(verb, shown, *ec));
}

}  // namespace

std::string normalized_for_file_io(std::string_view path) {
  if ((text::starts_with(path, "\\\\?\\") || text::starts_with(path, "\\??\\")) &&
      path.find('/') != std::string_view::npos)
    return text::replace_all(std::string(path), "/", "\\");
  return std::string(path);
}

std::string note_io_error(std::string_view verb, std::string_view path, const std::error_code& ec) {
  if (ec.value() == EINVAL || ec.value() == 123)
    return fmt::format(
        "Failed to {} note: the path is invalid on this platform. Rename the note or move it to a valid "
        "folder, then try again. Path: {}",
        verb, path);
  return fmt::format("Failed to {} {}: {}", verb, path, fs::error_text(ec));
}

std::string read_existing_note_bytes(const std::string& path) {
  auto io = normalized_for_file_io(path);
  struct stat st{};
  // check_path comes first because c_str() ends at a NUL byte, and stat would then look at another
  // file. Whatever makes stat fail, a refused permission included, is reported as a missing file.
  if (fs::check_path(io) || ::stat(io.c_str(), &st) != 0) fail("File does not exist: {}", path);
  // stat follows links, so a link to a regular file passes and a folder does not.
  if (!S_ISREG(st.st_mode)) fail("Path is not a file: {}", path);
  std::error_code ec;
  auto bytes = fs::read_file(io, ec);
  if (ec) fail("Failed to read {}: {}", path, fs::error_text(ec));
  return bytes;
}

std::string get_note_content(const std::string& path) {
  auto bytes = read_existing_note_bytes(path);
  if (!text::is_valid_utf8(bytes)) fail("File is not valid UTF-8 text: {}", path);
  return bytes;
}

void validate_save_path(const std::string& io_path, const std::string& shown_path) {
  auto parent = fs::parent(io_path);
  if (!parent.empty() && !fs::exists(parent)) fail("Parent directory does not exist: {}", parent);
  struct stat st{};
  // 0222 covers the write bits of owner, group and others: 0444 is refused, 0644 passes. The bits
  // are tested here because replacing a file by rename needs write permission on its folder, not
  // on the file. A path with no file yet passes.
  if (!fs::check_path(io_path) && ::stat(io_path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0)
    fail("File is read-only: {}", shown_path);
}

void save_note_content(const std::string& path, std::string_view content,
                       const std::function<std::optional<std::error_code>()>& before_replace) {
  auto io = normalized_for_file_io(path);
  ensure_parent(io, path, "save");
  validate_save_path(io, path);
  // A temporary file beside the note is renamed over it, so a full disk or a crash
  // leaves the old content or the new, never a shortened note.
  write_with_permission_retry(
      // A note that is a symbolic link is written through to its target: the link stays.
      fs::link_target(io), content,
      [&](const std::string& target, std::string_view text) {
        return fs::atomic_write(target, text, {.sync = true, .before_replace = before_replace});
      },
      [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }, path);
}

void write_with_permission_retry(const std::string& target, std::string_view content, const NoteWriter& write,
                                 const Pause& pause, const std::string& shown_path) {
  static constexpr int kPausesMs[] = {25, 50, 100, 200};
  std::optional<std::error_code> ec;
  // The loop ends inside: on success, on an error other than refused permission, or once the
  // pauses are used up. That makes at most five writes and 25 + 50 + 100 + 200 = 375 ms of pauses.
  for (std::size_t attempt = 0;; ++attempt) {
    ec = write(target, content);
    if (!ec || !is_permission(*ec) || attempt == std::size(kPausesMs)) break;
    pause(std::chrono::milliseconds(kPausesMs[attempt]));
  }
  if (ec) throw CommandError(note_io_error("save", shown_path, *ec));
}

void create_note_content(const std::string& path, std::string_view content) {
  auto io = normalized_for_file_io(path);
  ensure_parent(io, path, "create");
  // This check also sees a file already at the path, so a 0444 file is reported as read-only and a
  // writable one as already existing.
  validate_save_path(io, path);
  // Written whole beside the note first, then given its name only if nothing took it:
  // a failed write leaves no shortened note behind.
  if (auto ec = fs::create_new(io, content)) {
    if (ec->value() == EEXIST) fail("File already exists: {}", path);
    throw CommandError(note_io_error("create", path, *ec));
  }
}

}  // namespace velto::vault
