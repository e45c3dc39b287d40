// Rewrites the old type key (`is_a:`, `Is A:`) of every Markdown note in a vault to
// `type:`, line by line on the frontmatter text; no YAML is parsed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto::vault::migration {

// The note text with its old type lines replaced, or nothing when the note is left as it is.
std::optional<std::string> migrate_note_text(std::string_view text);

// Walks the whole vault (hidden folders included, links to folders not followed) and
// rewrites each `.md` note that still has an old type line. Gives the number rewritten;
// throws CommandError "Vault path does not exist or is not a directory: {}". Single notes
// that cannot be read or written are logged and skipped.
std::size_t migrate_is_a_to_type(const std::string& vault);

}  // namespace velto::vault::migration
