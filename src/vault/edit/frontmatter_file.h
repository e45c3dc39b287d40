// Frontmatter edits of note files: the note is read, edited as text by the one
// frontmatter editor (`frontmatter/ops.h`) and saved whole, only when its text changed.
#pragma once

#include <string>
#include <string_view>

#include "frontmatter/ops.h"

namespace velto::vault {

// "File does not exist: {}", "Frontmatter can only be updated on Markdown notes: {}".
void validate_frontmatter_path(const std::string& path);
// Read, edit, write back (only when the text changed); the new text.
std::string update_frontmatter(const std::string& path, std::string_view key, const frontmatter::FrontmatterValue& value);
std::string delete_frontmatter_property(const std::string& path, std::string_view key);

}  // namespace velto::vault
