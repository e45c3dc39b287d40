// A note's frontmatter read into the typed known fields (`Frontmatter`), its
// relationships (free keys whose values hold [[wikilinks]]) and its properties (the other
// free keys with simple values). Broken YAML falls back to a simple line reader.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velto::frontmatter {

// A text or a list of texts, kept as a list (a text is a list of one).
using StringOrList = std::vector<std::string>;

// The 18 known fields of the key table, each absent when missing or null.
struct Frontmatter {
  std::optional<std::string> title;
  std::optional<StringOrList> type;
  std::optional<StringOrList> aliases;
  std::optional<bool> archived;
  std::optional<StringOrList> status;
  std::optional<StringOrList> icon;
  std::optional<StringOrList> color;
  std::optional<std::int64_t> order;
  std::optional<StringOrList> sidebar_label;
  std::optional<StringOrList> template_;
  std::optional<StringOrList> sort;
  std::optional<StringOrList> view;
  std::optional<StringOrList> width;
  std::optional<bool> visible;
  std::optional<bool> organized;
  std::optional<bool> favorite;
  std::optional<std::int64_t> favorite_index;
  std::optional<std::vector<std::string>> list_properties_display;

  bool empty() const;
};

using Relationships = std::map<std::string, std::vector<std::string>>;

struct ExtractedFrontmatter {
  Frontmatter frontmatter;
  Relationships relationships;
  json::Json properties = json::Json::object();
};

// The frontmatter splitter: data (a YAML map, or whatever the block parsed to) and body.
struct SplitNote {
  std::optional<json::Json> data;  // nothing without a block or for YAML that cannot be read
  std::string_view body;           // after the closing line; the whole text without a block
};
SplitNote split_frontmatter(std::string_view text);

// Typed fields, relationships and properties from the splitter's data and the whole text.
ExtractedFrontmatter extract_fm_and_rels(std::optional<json::Json> data, std::string_view text);

// The raw block between "---" lines (stricter opening, looser closing than the splitter).
std::optional<std::string_view> extract_raw_block(std::string_view text);
// One value of the fallback line reader: boolean, integer or text.
json::Json parse_yaml_scalar(std::string_view value);
// Fills the known-field object under the row's canonical name.
void insert_known_frontmatter_value(json::Json& known, std::string_view key, const json::Json& value, bool overwrite);
// Appends the wikilinks a value holds (nested lists from unquoted links included).
void collect_relationship_wikilinks(const json::Json& value, int depth, std::vector<std::string>& out);
std::optional<std::string> resolve_is_a(const std::optional<StringOrList>& v);
// "normal" or "wide", else nothing.
std::optional<std::string> resolve_note_width(const std::optional<StringOrList>& v);
std::vector<std::string> preferred_relationship_refs(const Relationships& rels, std::string_view preferred,
                                                     std::string_view fallback);

}  // namespace velto::frontmatter
