/*
 * Finds the YAML block at the top of a note as byte offsets, and sets one key in such a block line
 * by line, without parsing the YAML.
 */
#include "mission_certify/frontmatter_scalar.h"

#include "core/text.h"
#include "mission_cycle/mission_note.h"

namespace velto::mission_certify {

std::optional<FrontmatterBounds> frontmatter_bounds(std::string_view text) {
  if (!text::starts_with(text, "---\n")) return std::nullopt;
  std::size_t m = text.find("\n---", 4);
  if (m == std::string_view::npos) return std::nullopt;
  // For "---\nk: v\n---\nbody", m is 8, and body moves from 12 to 13 past the line feed.
  std::size_t body = m + 4;
  if (body < text.size() && text[body] == '\n') ++body;
  return FrontmatterBounds{4, m, body};
}

std::string upsert_yaml_scalar(std::string_view yaml, std::string_view key, std::string_view value) {
  std::string out;
  // The 4 extra bytes hold the colon, space and line feed of an appended line, plus the line feed
  // that the last input line may lack.
  out.reserve(yaml.size() + key.size() + value.size() + 4);
  std::string prefix = std::string(key) + ":";
  std::string line = std::string(key) + ": " + std::string(value) + "\n";
  bool replaced = false;
  for (std::string_view l : mission_cycle::split_lines(yaml)) {
    if (!replaced && text::starts_with(text::trim_start_view(l), prefix)) {
      out += line;
      replaced = true;
    } else {
      out += l;
      out += '\n';
    }
  }
  if (!replaced) out += line;
  return out;
}

}  // namespace velto::mission_certify
