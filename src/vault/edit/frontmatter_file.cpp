/*
 * Changes one frontmatter property of a note on disk. Setting and deleting share one path, which
 * checks the note's name, reads it whole, lets the frontmatter editor compute the new text and
 * saves when that differs from the old. A bad path, a failed read or invalid UTF-8 ends in an
 * error before the save is reached.
 */
#include "vault/edit/frontmatter_file.h"

#include <sys/stat.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "vault/edit/file.h"

namespace velto::vault {

void validate_frontmatter_path(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) fail("File does not exist: {}", text::utf8_lossy(path));
  auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  // A dot at the start of the name opens no extension: ".md" gives "" and is refused, while
  // "Note.MD" lowers to "md" and passes.
  std::string ext = dot == std::string::npos || dot == 0 ? "" : text::ascii_lower(name.substr(dot + 1));
  if (ext != "md" && ext != "markdown")
    fail("Frontmatter can only be updated on Markdown notes: {}", text::utf8_lossy(path));
}

namespace {
// An absent value asks for the key to be removed, which is how deletion shares this path.
std::string edit_file(const std::string& path, std::string_view key, const std::optional<frontmatter::FrontmatterValue>& value) {
  validate_frontmatter_path(path);
  std::error_code ec;
  std::string old_text = fs::read_file(path, ec);
  if (ec) fail("Failed to read {}: {}", text::utf8_lossy(path), fs::error_text(ec));
  if (!text::is_valid_utf8(old_text))
    fail("Failed to read {}: {}", text::utf8_lossy(path), "stream did not contain valid UTF-8");
  std::string new_text = frontmatter::update_frontmatter_content(old_text, key, value);
  // An edit that changes nothing leaves the file (and its date) alone.
  if (new_text == old_text) return new_text;
  // Written whole through a temporary file, so a failed write keeps the old note.
  save_note_content(path, new_text);
  return new_text;
}
}  // namespace

std::string update_frontmatter(const std::string& path, std::string_view key, const frontmatter::FrontmatterValue& value) {
  return edit_file(path, key, value);
}

std::string delete_frontmatter_property(const std::string& path, std::string_view key) {
  return edit_file(path, key, std::nullopt);
}

}  // namespace velto::vault
