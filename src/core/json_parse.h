// The direct reader behind `json::parse`: one pass over the text that builds the
// document in place (strings cut from the text in one piece, each object's members
// counted before its storage is made), several times faster than the library's
// tokenizer and builder on large answers such as a relay inbox.
//
// It reads well-formed JSON only and gives the document the library would. Anything it
// does not read — a fault of any kind, nesting of `max_depth` levels, a byte-order mark,
// an integer outside 64 bits, a float that needs rounding to zero or infinity, and (but
// with `keep_repeats`) a key given twice in one object — makes it answer nothing, and
// the caller then lets the library read the text, which gives the same document or the
// error it always gave.
#pragma once

#include <optional>
#include <string_view>

#include "core/json.h"

namespace velto::json::detail {

std::optional<Json> parse_direct(std::string_view text, int max_depth, bool keep_repeats);

}  // namespace velto::json::detail
