// The frontmatter key table: the 18 keys with a fixed meaning, each with every alias
// accepted for it ("is_a" and "Is A" for "type", "icon" for "_icon", ...).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::frontmatter {

struct FrontmatterKeyRule {
  std::string_view canonical;   // the name compared and stored
  std::string_view write_name;  // the key written on update (always `canonical`)
  std::vector<std::string_view> aliases;  // the first is the canonical name itself
  bool canonicalize_on_update;  // an update first removes every alias line
};

// The table, in lookup order.
const std::vector<FrontmatterKeyRule>& frontmatter_key_rules();

struct FrontmatterKey {
  // Trimmed (Unicode white space), A-Z lowered, each space turned into "_".
  static std::string normalized(std::string_view key);
};

// The first row one of whose aliases normalises to the key's normal form, or nullptr.
const FrontmatterKeyRule* frontmatter_key_rule(std::string_view key);
// True when both keys name the same field (same row, or no row and equal normal forms).
bool frontmatter_keys_match(std::string_view a, std::string_view b);

}  // namespace velto::frontmatter
