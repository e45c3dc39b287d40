/*
 * Turns the text of a note into typed known fields, relationships and properties. The splitter
 * cuts the text into parsed YAML and body; the extractor then takes that data together with the
 * same whole text. When the data is not a map, a simple line reader fills the keys from the raw
 * block instead. Known keys are gathered under their canonical names in one JSON object, in the
 * order of the text, and read from there into typed fields. The remaining keys are sorted into
 * links and simple values. Returned views point into the caller's text, which must outlive them.
 */
#include "frontmatter/reader.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "core/text.h"
#include "core/yaml.h"
#include "frontmatter/keys.h"

namespace velto::frontmatter {
namespace {
using json::Json;

// Ends on a null view, not on an empty one. For "a\n" the rest after the first line is empty but
// not null, so one more, empty line follows; for "a" the rest becomes null and reading stops.
struct Lines {
  std::string_view rest;
  bool next(std::string_view& line) {
    if (rest.data() == nullptr) return false;
    auto nl = rest.find('\n');
    if (nl == std::string_view::npos) {
      line = rest;
      rest = std::string_view();
    } else {
      line = rest.substr(0, nl);
      rest = rest.substr(nl + 1);
    }
    // Also needed for a last line without "\n": a raw block cut from CRLF text ends in "\r",
    // because the cut falls before "\n---".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }
};

std::string_view trim_end_view(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
                        s.back() == '\f' || s.back() == '\v'))
    s.remove_suffix(1);
  return s;
}

// Key of a "key: value" line: before the first ":", trimmed, then unquoted.
std::string line_key(std::string_view line, std::size_t colon) {
  // Trimming comes first so that the quotes sit at the ends. The size checks keep a lone quote
  // from counting as both its own opening and closing.
  std::string k = text::trim(line.substr(0, colon));
  if (k.size() >= 2 && k.front() == '"' && k.back() == '"') k = k.substr(1, k.size() - 2);
  if (k.size() >= 2 && k.front() == '\'' && k.back() == '\'') k = k.substr(1, k.size() - 2);
  return k;
}

// Declared early because the public function further down calls it before its body appears.
void insert_known_value(Json& known, const frontmatter::FrontmatterKeyRule* rule, const Json& value, bool overwrite);

bool has_link_marks(const std::string& s) {
  return s.find("[[") != std::string::npos && s.find("]]") != std::string::npos;
}

// Lenient boolean; throws when the kind is not accepted.
struct Reject {};
// Any text other than the three accepted words is false, not an error: "maybe" gives false, 2
// gives true, 1.5 throws.
std::optional<bool> lenient_bool(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.is_number_unsigned() ? v.get<std::uint64_t>() != 0 : v.get<std::int64_t>() != 0;
  if (v.is_string()) {
    auto s = text::unicode_lower(v.get<std::string>());
    return s == "1" || s == "yes" || s == "true";
  }
  throw Reject{};
}
std::optional<bool> strict_bool(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_boolean()) return v.get<bool>();
  throw Reject{};
}
std::optional<std::int64_t> integer(const Json& v) {
  if (v.is_null()) return std::nullopt;
  // Unsigned numbers are tested first because they also count as integers. One above INT64_MAX is
  // refused here; the cast would otherwise turn it negative.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) throw Reject{};
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  throw Reject{};
}
std::optional<std::string> text_only(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  throw Reject{};
}
// Null is refused here, unlike in the readers above, so callers must handle it first. An empty
// array gives an empty list.
std::vector<std::string> text_list(const Json& v) {
  if (!v.is_array()) throw Reject{};
  std::vector<std::string> out;
  for (const auto& e : v) {
    if (!e.is_string()) throw Reject{};
    out.push_back(e.get<std::string>());
  }
  return out;
}
std::optional<StringOrList> string_or_list(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return StringOrList{v.get<std::string>()};
  return text_list(v);
}

// Reads the known-field object; any field of a kind it does not accept empties it all.
Frontmatter read_frontmatter(const Json& known) {
  Frontmatter fm;
  try {
    // The names compared are the canonical ones insert_known_value writes. A name with no branch
    // here is passed over without an error.
    for (auto it = known.begin(); it != known.end(); ++it) {
      const std::string& k = it.key();
      const Json& v = it.value();
      if (k == "title") fm.title = text_only(v);
      else if (k == "type") fm.type = string_or_list(v);
      else if (k == "aliases") fm.aliases = string_or_list(v);
      else if (k == "_archived") fm.archived = lenient_bool(v);
      else if (k == "Status") fm.status = string_or_list(v);
      else if (k == "_icon") fm.icon = string_or_list(v);
      else if (k == "color") fm.color = string_or_list(v);
      else if (k == "_order") fm.order = integer(v);
      else if (k == "_sidebar_label") fm.sidebar_label = string_or_list(v);
      else if (k == "template") fm.template_ = string_or_list(v);
      else if (k == "_sort") fm.sort = string_or_list(v);
      else if (k == "view") fm.view = string_or_list(v);
      else if (k == "_width") fm.width = string_or_list(v);
      else if (k == "visible") fm.visible = strict_bool(v);
      else if (k == "_organized") fm.organized = lenient_bool(v);
      else if (k == "_favorite") fm.favorite = lenient_bool(v);
      else if (k == "_favorite_index") fm.favorite_index = integer(v);
      else if (k == "_list_properties_display") {
        if (!v.is_null()) fm.list_properties_display = text_list(v);
      }
    }
  } catch (const Reject&) {
    // A fresh object, because fields read before the refused one are already set in fm.
    return Frontmatter{};
  }
  return fm;
}

// The fallback line reader over the raw block.
void read_lines_into(std::string_view block, std::map<std::string, Json>& keys) {
  // A key with nothing after its colon waits here for "  - " lines. If none follow, flush drops
  // the key, so "margin:" followed by an unindented "- item" leaves no entry.
  std::optional<std::string> pending;
  Json items = Json::array();
  auto flush = [&] {
    if (pending && !items.empty()) keys[*pending] = items;
    pending.reset();
    items = Json::array();
  };
  Lines lines{block};
  std::string_view line;
  while (lines.next(line)) {
    // Exactly two spaces, a dash and a space: an item indented deeper ends the list and is then
    // skipped as an indented line.
    if (pending && line.size() >= 4 && line.substr(0, 4) == "  - ") {
      items.push_back(parse_yaml_scalar(text::trim(line.substr(4))));
      continue;
    }
    if (pending) flush();
    if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key = line_key(line, colon);
    std::string value = text::trim(line.substr(colon + 1));
    if (value.empty()) {
      pending = key;
      continue;
    }
    // A repeated key takes the later value.
    keys[key] = parse_yaml_scalar(value);
  }
  // Stores a list that runs to the end of the block, where no further line would trigger the
  // flush.
  flush();
}

Json sorted_json(const Json& v) { return json::sorted(v); }

// Looks through nested lists, so a map at any depth is found and the value gets sorted.
bool holds_object(const Json& v) {
  if (v.is_object()) return true;
  if (v.is_array())
    for (const auto& item : v)
      if (holds_object(item)) return true;
  return false;
}

}  // namespace

// A field that is present but holds an empty list still counts as filled.
bool Frontmatter::empty() const {
  return !title && !type && !aliases && !archived && !status && !icon && !color && !order && !sidebar_label &&
         !template_ && !sort && !view && !width && !visible && !organized && !favorite && !favorite_index &&
         !list_properties_display;
}

SplitNote split_frontmatter(std::string_view text) {
  SplitNote out{std::nullopt, text};
  auto nl = text.find('\n');
  // White space after the opening dashes is allowed here, whereas extract_raw_block refuses it. A
  // text can therefore have data but no raw block.
  if (nl == std::string_view::npos || trim_end_view(text.substr(0, nl)) != "---") return out;
  std::size_t pos = nl + 1;
  // The bound includes text.size(), where the line is empty; the missing newline then ends the
  // loop.
  while (pos <= text.size()) {
    auto end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (trim_end_view(line) == "---") {
      auto block = text::trim_view(text.substr(nl + 1, pos - (nl + 1)));
      out.body = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      // The body is already cut, so YAML that fails to parse leaves data empty but still keeps the
      // frontmatter out of the body.
      if (!block.empty()) out.data = yaml::parse(block);
      return out;
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return out;  // never closes: no frontmatter
}

std::optional<std::string_view> extract_raw_block(std::string_view text) {
  if (text.size() < 4 || text.substr(0, 3) != "---") return std::nullopt;
  std::size_t start;
  if (text[3] == '\n') start = 4;
  else if (text.size() >= 5 && text[3] == '\r' && text[4] == '\n') start = 5;
  else return std::nullopt;
  auto rest = text.substr(start);
  // Anything may follow these three dashes, so "\n----" closes the block too.
  auto close = rest.find("\n---");
  if (close == std::string_view::npos) return std::nullopt;
  return rest.substr(0, close);
}

Json parse_yaml_scalar(std::string_view value) {
  std::string_view inner = value;
  // Quotes go before the value is judged, so they do not protect a text: "42" in quotes becomes
  // the integer 42 and 'no' becomes false.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    inner = value.substr(1, value.size() - 2);
  auto lower = text::unicode_lower(inner);
  if (lower == "true" || lower == "yes") return true;
  if (lower == "false" || lower == "no") return false;
  std::size_t i = 0;
  if (!inner.empty() && (inner[0] == '+' || inner[0] == '-')) i = 1;
  // Needs at least one digit after the sign, so "+" alone stays text.
  bool digits = i < inner.size();
  for (std::size_t k = i; k < inner.size(); ++k)
    if (inner[k] < '0' || inner[k] > '9') digits = false;
  if (digits) {
    // strtoll leaves errno alone on success, so an old ERANGE would be mistaken for an overflow.
    // On a real overflow, as with 99999999999999999999, the value stays text.
    errno = 0;
    // strtoll needs a terminating null, which a view does not promise. Base 10 makes "007" the
    // number 7.
    std::string t(inner);
    char* end = nullptr;
    long long n = std::strtoll(t.c_str(), &end, 10);
    if (errno != ERANGE) return static_cast<std::int64_t>(n);
  }
  return std::string(inner);
}

void insert_known_frontmatter_value(Json& known, std::string_view key, const Json& value, bool overwrite) {
  insert_known_value(known, frontmatter_key_rule(key), value, overwrite);
}

namespace {

void insert_known_value(Json& known, const frontmatter::FrontmatterKeyRule* rule, const Json& value, bool overwrite) {
  // A key without a row in the key table is a free key and never enters the known object.
  if (!rule) return;
  std::string canonical(rule->canonical);
  if (!overwrite && known.contains(canonical)) return;
  if (!value.is_array()) {
    known[canonical] = value;
    return;
  }
  Json arr = Json::array();
  for (const auto& item : value) {
    if (item.is_null()) continue;
    // A list item such as "a: b" without quotes parses as a map; joining its members turns it back
    // into one text. {a: 1, b: x} becomes "a: 1, b: x".
    if (item.is_object() && !item.empty()) {
      std::string joined;
      for (auto it = item.begin(); it != item.end(); ++it) {
        if (!joined.empty()) joined += ", ";
        joined += it.key() + ": " + (it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
      }
      arr.push_back(joined);
    } else {
      arr.push_back(item);
    }
  }
  known[canonical] = std::move(arr);
}

}  // namespace

void collect_relationship_wikilinks(const Json& value, int depth, std::vector<std::string>& out) {
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (has_link_marks(s)) out.push_back(s);
    return;
  }
  if (!value.is_array()) return;
  // YAML reads an unquoted [[Jane]] as a list in a list, [["Jane"]]. The inner list is met at
  // depth 1 and becomes the text "[[Jane]]" again. At depth 0 a list like [solo] is an ordinary
  // value, so it is not turned into a link.
  if (value.size() == 1 && depth >= 1 && value[0].is_string() && !has_link_marks(value[0].get<std::string>())) {
    out.push_back("[[" + value[0].get<std::string>() + "]]");
    return;
  }
  for (const auto& item : value) collect_relationship_wikilinks(item, depth + 1, out);
}

ExtractedFrontmatter extract_fm_and_rels(std::optional<Json> data, std::string_view text) {
  ExtractedFrontmatter out;
  std::map<std::string, Json> keys;  // byte order: the same every run
  // Needed even when data is given, because the map no longer tells in which order the keys were
  // written.
  auto block = extract_raw_block(text);
  if (data && data->is_object()) {
    for (auto it = data->begin(); it != data->end(); ++it) {
      // Maps inside get byte-ordered members; other values are taken over as they are.
      auto& v = it.value();
      keys[it.key()] = holds_object(v) ? sorted_json(v) : std::move(v);
    }
  } else {
    if (!block) return out;
    read_lines_into(*block, keys);
  }
  // Each key's row of the key table, looked up once (the lookup normalises the key).
  std::vector<const frontmatter::FrontmatterKeyRule*> rules;
  // Keyed by the address of the key inside the map. This holds because std::map nodes do not move
  // and keys gains or loses no entry from here on.
  std::unordered_map<const std::string*, const frontmatter::FrontmatterKeyRule*> rule_by_key;
  rules.reserve(keys.size());
  for (const auto& kv : keys) {
    rules.push_back(frontmatter_key_rule(kv.first));
    rule_by_key.emplace(&kv.first, rules.back());
  }
  auto rule_of = [&](std::map<std::string, Json>::const_iterator it) { return rule_by_key.at(&it->first); };
  Json known = Json::object();
  if (block) {
    Lines lines{*block};
    std::string_view line;
    while (lines.next(line)) {
      if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      auto k = line_key(line, colon);
      auto it = keys.find(k);
      // Overwriting makes the last written of several names for one field win: "type: A" and then
      // "is_a: B" gives B.
      if (it != keys.end()) insert_known_value(known, rule_of(it), it->second, true);
    }
  }
  {
    std::size_t i = 0;
    // Fills in what the line pass did not reach, as when there is data but no raw block. Here the
    // first key in byte order wins, so is_a comes before type. The index relies on rules having
    // been filled in this same order.
    for (const auto& kv : keys) insert_known_value(known, rules[i++], kv.second, false);
  }
  out.frontmatter = read_frontmatter(known);

  std::size_t index = 0;
  for (const auto& [k, v] : keys) {
    const auto* rule = rules[index++];
    // Free keys that start with "_" once normalised are left out of both relationships and
    // properties.
    if (rule || text::starts_with(FrontmatterKey::normalized(k), "_")) continue;
    std::vector<std::string> links;
    collect_relationship_wikilinks(v, 0, links);
    if (!links.empty()) out.relationships[k] = std::move(links);
    if (v.is_null() || v.is_boolean() || v.is_number()) {
      out.properties[k] = v;
    } else if (v.is_string()) {
      // A text with link marks is already stored as a relationship and is not repeated as a
      // property.
      if (!has_link_marks(v.get<std::string>())) out.properties[k] = v;
    } else if (v.is_array() && v.size() == 1 && v[0].is_string() && !has_link_marks(v[0].get<std::string>())) {
      // A list of one plain text counts as that text: [solo] gives "solo". Longer lists without
      // links, such as [p, q], appear in neither result.
      out.properties[k] = v[0];
    }
  }
  return out;
}

std::optional<std::string> resolve_is_a(const std::optional<StringOrList>& v) {
  if (!v || v->empty()) return std::nullopt;
  return v->front();
}

std::optional<std::string> resolve_note_width(const std::optional<StringOrList>& v) {
  if (!v || v->empty()) return std::nullopt;
  // Only the first entry counts, and case and outer spaces are ignored: " Wide " gives "wide".
  auto w = text::ascii_lower(text::trim(v->front()));
  if (w == "normal" || w == "wide") return w;
  return std::nullopt;
}

std::vector<std::string> preferred_relationship_refs(const Relationships& rels, std::string_view preferred,
                                                     std::string_view fallback) {
  // The two lists are never merged; the fallback is used only when the preferred key is absent.
  // Keys must match exactly, including case.
  if (auto it = rels.find(std::string(preferred)); it != rels.end()) return it->second;
  if (auto it = rels.find(std::string(fallback)); it != rels.end()) return it->second;
  return {};
}

}  // namespace velto::frontmatter
