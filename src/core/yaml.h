// The one YAML layer, over libyaml: one document read into a JSON value tree (null, text,
// integer, float, boolean, list, map with text keys), with the core schema's scalar rules,
// and a value tree written back as a document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velto::yaml {

struct ParseOptions {
  int max_depth = 128;           // deeper nesting is refused
  std::size_t max_nodes = 1 << 17;  // aliases may not blow a document up past this
};

// Parses a single YAML document. Nothing (with `error` filled) for a syntax error, a
// duplicate key, a key that is not a scalar, or a stream with more than one document.
// An empty document gives null. Plain scalars follow the core schema: null (~, null, ""),
// booleans (true/false in three casings), integers (decimal, 0x, 0o), floats (.inf and
// .nan included; a non-finite float becomes null); quoted scalars and "!!str" are texts.
std::optional<json::Json> parse(std::string_view text, std::string* error = nullptr,
                                const ParseOptions& options = {});

// `parse` through libyaml alone (the reference reading; `parse` uses it for every document
// that `parse_simple` does not take).
std::optional<json::Json> parse_with_libyaml(std::string_view text, std::string* error = nullptr,
                                             const ParseOptions& options = {});

// The fast reading of the documents most frontmatter is made of: a block mapping whose keys
// start at the left margin, each value a one-line plain or quoted scalar, a one-line flow
// sequence of such scalars (nested flow sequences included, e.g. an unquoted [[link]]),
// or a block sequence of those under a key with no value. True, with `out` filled exactly as
// `parse_with_libyaml` would fill it, when the document is of that shape; false for anything
// else (comments after values, escapes, anchors, tags, tabs, multi-line scalars, nested
// mappings, duplicate keys, errors, ...), which `parse` then hands to libyaml.
bool parse_simple(std::string_view text, json::Json& out, const ParseOptions& options = {});

// Writes a value as one block-style YAML document (no "---"), two-space indents, no line
// wrapping. Texts stay plain where they read back as the same text, are single-quoted where
// they would not, and become literal blocks when they hold a line break; empty lists and maps
// are written `[]` and `{}`.
std::string emit(const json::Json& value);

// Reads one plain scalar by the core schema (the rule `parse` applies).
json::Json resolve_plain_scalar(std::string_view text);

}  // namespace velto::yaml
