// The one text-level frontmatter editor: sets or removes one key of a note's leading
// "---" block by editing lines, so everything else (other keys, order, comments, the
// body, the line endings) stays byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontmatter/yaml_render.h"

namespace velto::frontmatter {

struct FieldUpdate {
  std::string key;
  std::optional<FrontmatterValue> value;  // nothing: remove the key
  bool match_aliases = false;             // compare through the key table, else byte for byte

  // Throws CommandError "Malformed frontmatter: no closing ---".
  std::string apply_to_content(std::string_view text) const;
};

// Keys with a canonical spelling lose every alias line first and are written last under
// the canonical name; other keys are edited exactly as given.
std::string update_frontmatter_content(std::string_view text, std::string_view key,
                                       const std::optional<FrontmatterValue>& value);

}  // namespace velto::frontmatter
