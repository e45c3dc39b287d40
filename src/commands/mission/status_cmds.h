// The two hand-set status fields of a Mission note (`mission_status`, `payment_status`):
// the value lists, the note check and the one-line frontmatter rewrite. Errors are
// CommandError with the answer's text.
#pragma once

#include <string>
#include <string_view>

namespace velto::commands::mission {

// The canonical path of a note that lies inside the vault (both resolved, links
// followed), ends in exactly ".md", reads as UTF-8 and is a Mission note.
std::string resolve_mission_note_path(const std::string& vault_path, const std::string& note_path);

// True when the first frontmatter block of the text (opened by the first line that trims
// to "---", wherever it is) has, as its first "type:" line, the value Mission (quotes
// around it dropped).
bool frontmatter_has_mission_type(std::string_view text);

// Sets `key: value` in the note's frontmatter: the first line of the block that begins
// (after indentation) with "key:" is replaced, else the line goes just before the
// closing marker. The note comes back with LF line endings, its final line feed (or lack
// of one) kept, replaced whole with its mode kept.
void rewrite_frontmatter_field(const std::string& note_path, std::string_view key, std::string_view value);

// The commands' bodies: the value checked first (nothing read when it is not allowed).
void update_mission_status(const std::string& vault_path, const std::string& note_path, const std::string& status);
void update_payment_status(const std::string& vault_path, const std::string& note_path, const std::string& status);

}  // namespace velto::commands::mission
