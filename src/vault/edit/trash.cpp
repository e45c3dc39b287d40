/*
 * Unlinks notes for good, either one path with an exception on failure or a list in which a
 * failing path is logged and passed over.
 */
#include "vault/edit/trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/error.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/text.h"

namespace velto::vault {
namespace {
constexpr const char* kTarget = "velto_lib::vault::trash";

std::string errno_text(int err) { return fs::error_text(std::error_code(err, std::generic_category())); }
}  // namespace

std::string delete_note(const std::string& path) {
  // stat follows symbolic links but unlink does not: a link to a regular file passes both checks,
  // then the link goes and its target stays. A dangling link is reported as not existing.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) fail("File does not exist: {}", text::utf8_lossy(path));
  if (!S_ISREG(st.st_mode)) fail("Path is not a file: {}", text::utf8_lossy(path));
  if (::unlink(path.c_str()) != 0) fail("Failed to delete {}: {}", text::utf8_lossy(path), errno_text(errno));
  log::info(kTarget, "Permanently deleted note: {}", text::utf8_lossy(path));
  return text::utf8_lossy(path);
}

std::vector<std::string> batch_delete_notes(const std::vector<std::string>& paths) {
  std::vector<std::string> deleted;
  for (const auto& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      log::warn(kTarget, "File does not exist, skipping: {}", text::utf8_lossy(path));
      continue;
    }
    if (::unlink(path.c_str()) != 0) {  // a folder fails here
      log::warn(kTarget, "Failed to delete {}: {}", text::utf8_lossy(path), errno_text(errno));
      continue;
    }
    log::info(kTarget, "Permanently deleted note: {}", text::utf8_lossy(path));
    // Added after unlink has succeeded, so the result lists what is really gone and can be shorter
    // than the input.
    deleted.push_back(text::utf8_lossy(path));
  }
  return deleted;
}

}  // namespace velto::vault
