// The mission note and its frontmatter at text level: the note is found again by walking
// the vault for its `mission_id`, and single scalars are read or set line by line, never
// through a YAML parser, so the rest of the note stays byte for byte as the user wrote it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::mission_cycle {

// The lines of a text: each ends at a line feed, one carriage return before it dropped;
// text after the last line feed is a line only when not empty.
std::vector<std::string_view> split_lines(std::string_view text);

// The first `.md` file (regular, not a link; `.velto` folders never entered) whose
// frontmatter `mission_id` equals `id`, in walk order. Throws CycleError (not-found,
// "mission note not found"). Unreadable entries and non-UTF-8 files are passed over.
// The identifier is not checked here: callers validate it first.
std::string find_mission_note(const std::string& vault, std::string_view id);
// The test find_mission_note applies to one file: not a link, frontmatter `mission_id`
// equal to `id`, whole valid UTF-8 (callers pass regular files only).
bool is_mission_note_of(const std::string& path, std::string_view id);

// What a look at the first bytes of a note tells (`eof`: the bytes are the whole file):
// it is the note sought, it is not, or more bytes are needed.
enum class NoteProbe { Match, NoMatch, NeedMore };
using NoteProber = std::function<NoteProbe(std::string_view bytes, bool eof)>;
// The first of `candidates`, in their order, that opens without following a link, is
// matched by `probe` and reads whole as valid UTF-8. Each is read only as far as the
// probe needs; they are checked in parallel. Nothing when none matches.
std::optional<std::size_t> first_matching_note(const std::vector<std::string>& candidates, const NoteProber& probe);

// The frontmatter scalar `key`: first matching "key: value" line between the opening
// "---" and the closing one (or the end of an unclosed block), trimmed, with every
// leading and trailing double quote removed. Nothing without frontmatter or key.
std::optional<std::string> frontmatter_value(std::string_view text, std::string_view key);

// Sets `key: "value"` (value unescaped: callers pass identifiers, numbers, timestamps):
// replaces the first line whose text before the colon trims to `key`, else inserts it
// before the closing "---". The whole note comes back LF-joined with a final line feed;
// a note without a closed frontmatter is returned unchanged.
std::string upsert_frontmatter_scalar(std::string_view text, std::string_view key, std::string_view value);

}  // namespace velto::mission_cycle
