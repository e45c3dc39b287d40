// Markdown notes: the note parser that builds a `VaultEntry` from a file, and the pure
// text functions it uses (titles, snippet, word count, outgoing links).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault/model/entry.h"

namespace velto::vault {

// Git dates of one file: (created, modified), Unix seconds.
using GitDates = std::pair<std::int64_t, std::int64_t>;

// Past this many bytes a note's text is not parsed (the note is still listed, its
// fields read from the first part only).
inline constexpr std::size_t kMaxParsedNoteBytes = 4 * 1024 * 1024;

// Builds the entry of a Markdown note. Throws CommandError "Failed to read {}: {}" (also
// for text that is not UTF-8) or "Failed to stat {}: {}".
VaultEntry parse_md_file(const std::string& path, std::optional<GitDates> git_dates = std::nullopt);
// Turns an entry's file-system dates into its dates with git's: modified is the later of
// the file's and git's newest commit, created is git's oldest commit.
void apply_git_dates(VaultEntry& e, const GitDates& git_dates);
// `parse_md_file` for a path the scan listed as a file: nothing, without an error, when the
// path cannot be opened or is not (or no longer) a regular file, so that the caller can
// dispatch it as usual; it spares a separate stat of the path.
std::optional<VaultEntry> parse_md_file_if_regular(const std::string& path,
                                                   std::optional<GitDates> git_dates = std::nullopt);
// The entry from text already read (`size` and dates from the caller's metadata).
VaultEntry build_md_entry(const std::string& path, std::string_view text);

// The display title from the note text and the file name.
std::string derive_markdown_title_from_content(std::string_view text, std::string_view filename);

namespace parsing {

// The H1, else the frontmatter title (when not empty), else the file name as a title.
std::string extract_title(const std::optional<std::string>& fm_title, std::string_view text, std::string_view filename);
// The title rule with the H1 already taken (`extract_h1_title` of the text).
std::string title_from(std::optional<std::string> h1, const std::optional<std::string>& fm_title,
                       std::string_view filename);
// The first non-blank body line as a "# " heading, without Markdown marks.
std::optional<std::string> extract_h1_title(std::string_view text);
// "getting-started" -> "Getting Started".
std::string slug_to_title(std::string_view slug);
// The body after a leading "---" block (loose reading).
std::string_view strip_frontmatter(std::string_view text);
// The text after its leading H1 line, or nothing when the first non-blank line is not one.
std::optional<std::string_view> without_h1_line(std::string_view text);
// Preview text, at most 160 bytes and "...".
std::string extract_snippet(std::string_view text);
// Words of the body that are not only Markdown marks.
std::uint32_t count_body_words(std::string_view text);
// `extract_snippet` and `count_body_words` given the body already taken from the text
// (`strip_frontmatter`, then the text after a leading H1 line when there is one).
std::string snippet_of_body(std::string_view body);
std::uint32_t count_words_of_body(std::string_view body);
// That body of a note text.
std::string_view snippet_body(std::string_view text);
// Emphasis marks dropped, links reduced to their text.
std::string strip_markdown_chars(std::string_view text);
// Sorted distinct [[link]] targets.
std::vector<std::string> extract_outgoing_links(std::string_view text);

}  // namespace parsing
}  // namespace velto::vault
