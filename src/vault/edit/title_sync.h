// Title sync on open: a legacy frontmatter `title` that no longer turns into the note's
// file name is replaced by the title the file name gives.
#pragma once

#include <optional>
#include <string>

namespace velto::vault {

// Nothing when the file was left alone; else the title written. "Failed to read {}: {}",
// "Failed to update frontmatter: {}", "Failed to write {}: {}".
std::optional<std::string> sync_title_on_open(const std::string& path);

}  // namespace velto::vault
