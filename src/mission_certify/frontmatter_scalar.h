// The certification rewrite's frontmatter tools: a strict splitter (the note must open
// with exactly "---\n") and an upserter that writes the value unquoted. Both differ on
// purpose from the mission cycle's text tools, whose looser rules the cycle relies on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mission_cycle/mission_id.h"

namespace velto::mission_certify {

using mission_cycle::is_valid_mission_id;

struct FrontmatterBounds {
  std::size_t yaml_start;  // always 4, after "---\n"
  std::size_t yaml_end;    // the line feed before the closing "---"
  std::size_t body_start;  // after the closing "---" and one line feed, if there is one
};

// Nothing unless the text begins with "---\n" and a later "\n---" closes the block.
std::optional<FrontmatterBounds> frontmatter_bounds(std::string_view text);

// Replaces the first line that, without leading white space, starts with "key:" by
// "key: value" (value unquoted), or appends that line; every output line ends with "\n".
std::string upsert_yaml_scalar(std::string_view yaml, std::string_view key, std::string_view value);

}  // namespace velto::mission_certify
