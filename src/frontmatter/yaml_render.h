// Rendering one frontmatter field as YAML lines: the key, and a value of one of the five
// kinds an edit may write. Texts that would read back as something else (a number, a
// boolean, null, a flow collection, an alias, a tag, a comment ...) are double-quoted,
// with backslashes and control characters escaped.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"

namespace velto::frontmatter {

struct FrontmatterValue {
  // Text, number, boolean, list of texts, null.
  std::variant<std::string, double, bool, std::vector<std::string>, std::nullptr_t> v;

  // The value as written (a list: its item lines; a multi-line text: "|" and its lines).
  std::string to_yaml_value() const;
};

// Decodes the untagged JSON form; throws json::DecodeError
// "data did not match any variant of untagged enum FrontmatterValue".
FrontmatterValue frontmatter_value_from_json(const json::Json& j);

struct YamlText {
  // The text in double quotes, with '"', '\' and control characters escaped.
  static std::string quoted(std::string_view text);
  // True when the text, written bare after a key, would not read back as this same text
  // (a number, a boolean, null, a flow collection, a comment, a line break, ...).
  static bool needs_quotes(std::string_view text);
};

// A key of letters, digits, "-" and "_" bare; any other key quoted.
std::string format_yaml_key(std::string_view key);
// One or two lines: "key: value", or "key:" and the list's item lines.
std::vector<std::string> format_yaml_field(std::string_view key, const FrontmatterValue& value);

}  // namespace velto::frontmatter
