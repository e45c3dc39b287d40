// Text helpers shared by every module: trimming, ASCII case, UTF-8 repair.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velto::text {

// Cuts Unicode white space (the White_Space property) from both ends.
std::string trim(std::string_view s);
// Lowers A-Z only; every other byte is kept.
std::string ascii_lower(std::string_view s);
// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);
// Decodes bytes as UTF-8, replacing each invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
std::vector<std::string> split(std::string_view s, char sep);
// The words of `s` between runs of Unicode white space.
std::vector<std::string_view> split_whitespace(std::string_view s);
// Cuts Unicode white space from the start only.
std::string trim_start(std::string_view s);
// Full Unicode upper-casing (ICU, root locale); may change the length.
std::string unicode_upper(std::string_view s);
std::string replace_all(std::string s, std::string_view from, std::string_view to);
// Full Unicode lower-casing (ICU, root locale) of UTF-8 text.
std::string unicode_lower(std::string_view s);

}  // namespace velto::text
