/*
 * Reads a note, turns its file name into a title, and writes that title into the frontmatter
 * unless the title already there gives the file's stem when turned back into a slug.
 */
#include "vault/edit/title_sync.h"

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "frontmatter/ops.h"
#include "vault/edit/file.h"
#include "vault/model/parsing.h"
#include "vault/edit/rename.h"

namespace velto::vault {

std::optional<std::string> sync_title_on_open(const std::string& path) {
  std::error_code ec;
  std::string content = fs::read_file(path, ec);
  if (ec) fail("Failed to read {}: {}", text::utf8_lossy(path), fs::error_text(ec));
  if (!text::is_valid_utf8(content))
    fail("Failed to read {}: {}", text::utf8_lossy(path), "stream did not contain valid UTF-8");
  auto slash = path.find_last_of('/');
  std::string stem = text::utf8_lossy(slash == std::string::npos ? path : path.substr(slash + 1));
  if (text::ends_with(stem, ".md")) stem.resize(stem.size() - 3);
  std::string expected = parsing::slug_to_title(stem);
  // The legacy title is read by the same line scan the renames use.
  if (auto legacy = extract_fm_title_value(content); legacy && title_to_slug(*legacy) == stem) return std::nullopt;
  // Reached when the title's slug differs from the stem, and also when no legacy title was found
  // at all. The text is changed in memory first, so an update that fails leaves the file as it
  // was.
  std::string updated;
  try {
    updated = frontmatter::update_frontmatter_content(content, "title", frontmatter::FrontmatterValue{expected});
  } catch (const CommandError& e) {
    fail("Failed to update frontmatter: {}", e.what());
  }
  if (updated == content) return std::nullopt;  // nothing changes: the file is not rewritten
  save_note_content(path, updated);
  return expected;
}

}  // namespace velto::vault
