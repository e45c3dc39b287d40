// The checked extraction answer written into a vault as ordinary notes: a type note per
// domain at the root, a note per skill in `Skills`, a note per supporting service in
// `Services`, and the profile (`Profile.md`, or `Profile.extracted.md` beside the user's
// own). Notes that exist are never touched, except `Profile.extracted.md`, which each
// run replaces. Names come from agent output: no note is written through a link, and
// neither folder may lead out of the vault.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "skill_extraction/records.h"

namespace velto::skill_extraction {

// A value for one frontmatter line: bare when YAML reads the same text back and none of
// ":", "#", a double quote or a leading "-" is in it, else double-quoted with escapes.
std::string yaml_escape(std::string_view text);
// "key:" and one "  - item" line per item; nothing for an empty list.
void push_yaml_list(std::string& out, std::string_view key, const std::vector<std::string>& items);
// "## heading", an empty line, one "- item" line per item, an empty line; nothing for an
// empty list.
void push_section(std::string& out, std::string_view heading, const std::vector<std::string>& items);
// Path separators, the characters other systems refuse in names and control characters
// become "-"; the result is trimmed and cut to at most kMaxFileNameBytes before a whole
// character (two long names may so give one file name: the second then finds the file
// taken, as any name already in the vault); an empty one is "Skill".
inline constexpr std::size_t kMaxFileNameBytes = 200;
std::string sanitize_filename(std::string_view name);

// Writes the notes (the date of `now`, UTC, goes into each skill note). Throws
// CommandError with the first failure; notes written before it stay.
void write_skills_to_vault(const std::string& vault, const LlmResponse& response,
                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace velto::skill_extraction
