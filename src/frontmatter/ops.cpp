/*
 * Edits a note's frontmatter as lines of text, without parsing the YAML.
 * update_frontmatter_content() consults the key table and runs one or two FieldUpdate passes. Each
 * pass splits off the block, drops the matching key lines with their continuation lines, puts the
 * new field in their place or at the end, and joins the pieces again. A block is recognised only
 * if "---" and a line end open the text, and that line end is reused for joining.
 */
#include "frontmatter/ops.h"


#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "frontmatter/keys.h"

namespace velto::frontmatter {
namespace {

// The key of a top-level key line: only lines that start in column 0 are keys; indented
// lines belong to the value above them (a nested map, a list).
std::optional<std::string_view> key_of_line(std::string_view line) {
  if (line.empty()) return std::nullopt;
  char q = line.front();
  if (q == '"' || q == '\'') {
    auto close = line.find(q, 1);
    if (close == std::string_view::npos) return std::nullopt;
    auto rest = line.substr(close + 1);
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    // Only the text between the quotes is returned. In "due date": 1 the closing quote is at index
    // 9, so 8 characters are taken from index 1.
    if (i < rest.size() && rest[i] == ':') return line.substr(1, close - 1);
    return std::nullopt;
  }
  if (q == ' ' || q == '\t') return std::nullopt;
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto key = line.substr(0, colon);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
  if (key.empty()) return std::nullopt;
  return key;
}

bool is_continuation(std::string_view line) {
  return line.empty() || text::starts_with(line, "  ") || line.front() == '\t';
}

}  // namespace

std::string FieldUpdate::apply_to_content(std::string_view text) const {
  std::string_view eol;
  if (text::starts_with(text, "---\r\n"))
    eol = "\r\n";
  else if (text::starts_with(text, "---\n"))
    eol = "\n";
  // Without a block, removal has nothing to do, and setting puts a new block before the untouched
  // text, with plain line feeds.
  if (eol.empty()) {
    if (!value) return std::string(text);
    std::string out = "---\n";
    auto lines = format_yaml_field(key, *value);
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    out += "\n---\n";
    out += text;
    return out;
  }
  std::size_t open_len = 3 + eol.size();
  std::string_view after = text.substr(open_len);
  std::string_view block, rest;
  // An empty block needs its own case: the line end before the closing marker was already consumed
  // with the opening one, so the search below would miss it.
  if (text::starts_with(after, "---")) {
    block = {};
    rest = after.substr(3);
  } else {
    std::string closing = std::string(eol) + "---";
    auto end = after.find(closing);
    if (end == std::string_view::npos) throw CommandError("Malformed frontmatter: no closing ---");
    block = after.substr(0, end);
    rest = after.substr(end + closing.size());
  }
  std::vector<std::string_view> lines;
  for (std::size_t i = 0; i < block.size();) {
    auto j = block.find('\n', i);
    if (j == std::string_view::npos) j = block.size();
    auto line = block.substr(i, j - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    i = j + 1;
  }
  std::vector<std::string> field;
  if (value) field = format_yaml_field(key, *value);
  std::vector<std::string> out;
  bool matched = false;
  for (std::size_t i = 0; i < lines.size();) {
    auto k = key_of_line(lines[i]);
    bool match = k && (match_aliases ? frontmatter_keys_match(*k, key) : *k == key);
    if (!match) {
      out.emplace_back(lines[i]);
      ++i;
      continue;
    }
    matched = true;
    ++i;
    while (i < lines.size() && is_continuation(lines[i])) ++i;
    // On removal the field is empty, so the matched lines just vanish. A key that occurs twice
    // gets the new value at both places.
    for (auto& f : field) out.push_back(f);
  }
  if (value && !matched)
    for (auto& f : field) out.push_back(f);
  std::string result = "---";
  result += eol;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) result += eol;
    result += out[i];
  }
  result += eol;
  result += "---";
  result += rest;
  return result;
}

std::string update_frontmatter_content(std::string_view text, std::string_view key,
                                       const std::optional<FrontmatterValue>& value) {
  const FrontmatterKeyRule* rule = frontmatter_key_rule(key);
  if (rule && rule->canonicalize_on_update) {
    std::string name(rule->write_name);
    // Removing every alias first means that the second pass finds no match and appends the field
    // at the end of the block.
    std::string without = FieldUpdate{name, std::nullopt, true}.apply_to_content(text);
    if (!value) return without;
    return FieldUpdate{name, value, false}.apply_to_content(without);
  }
  return FieldUpdate{std::string(key), value, false}.apply_to_content(text);
}

}  // namespace velto::frontmatter
