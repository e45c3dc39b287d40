/*
 * Decides which spellings of a frontmatter key mean the same field. Keys are reduced to a normal
 * form, looked up in an index built once from the alias table, and compared by the row they reach.
 * The index points into the static table, so the table must not change after first use.
 */
#include "frontmatter/keys.h"

#include "core/text.h"

namespace velto::frontmatter {

const std::vector<FrontmatterKeyRule>& frontmatter_key_rules() {
  static const std::vector<FrontmatterKeyRule> rules = {
      {"title", "title", {"title"}, false},
      {"type", "type", {"type", "is_a", "Is A"}, true},
      {"aliases", "aliases", {"aliases"}, false},
      {"_archived", "_archived", {"_archived", "Archived", "archived"}, true},
      {"Status", "Status", {"Status", "status"}, false},
      {"_icon", "_icon", {"_icon", "icon"}, true},
      {"color", "color", {"color"}, false},
      {"_order", "_order", {"_order", "order"}, true},
      {"_sidebar_label", "_sidebar_label", {"_sidebar_label", "sidebar_label", "sidebar label"}, true},
      {"template", "template", {"template"}, false},
      {"_sort", "_sort", {"_sort", "sort"}, true},
      {"view", "view", {"view"}, false},
      {"_width", "_width", {"_width", "width"}, true},
      {"visible", "visible", {"visible"}, false},
      {"_organized", "_organized", {"_organized"}, false},
      {"_favorite", "_favorite", {"_favorite"}, false},
      {"_favorite_index", "_favorite_index", {"_favorite_index"}, false},
      {"_list_properties_display", "_list_properties_display", {"_list_properties_display"}, false},
  };
  return rules;
}

std::string FrontmatterKey::normalized(std::string_view key) {
  std::string out = text::ascii_lower(text::trim(key));
  // Runs of spaces are not collapsed: "sidebar  label" becomes "sidebar__label" and matches no
  // row, while "Is A" becomes "is_a".
  for (auto& c : out)
    if (c == ' ') c = '_';
  return out;
}

const FrontmatterKeyRule* frontmatter_key_rule(std::string_view key) {
  // The aliases' normal forms, computed once.
  struct Entry {
    std::string normal;
    const FrontmatterKeyRule* rule;
  };
  static const std::vector<Entry> index = [] {
    std::vector<Entry> out;
    // The loop variable must be a reference, since its address is stored and that of a copy would
    // dangle.
    for (const auto& r : frontmatter_key_rules())
      for (auto a : r.aliases) out.push_back({FrontmatterKey::normalized(a), &r});
    return out;
  }();
  auto n = FrontmatterKey::normalized(key);
  for (const auto& e : index)
    if (e.normal == n) return e.rule;
  return nullptr;
}

bool frontmatter_keys_match(std::string_view a, std::string_view b) {
  auto ra = frontmatter_key_rule(a);
  auto rb = frontmatter_key_rule(b);
  if (ra && rb) return ra->canonical == rb->canonical;
  // If just one key has a row, this is false: the lookup depends only on the normal form, so equal
  // forms would have found the same row.
  return FrontmatterKey::normalized(a) == FrontmatterKey::normalized(b);
}

}  // namespace velto::frontmatter
