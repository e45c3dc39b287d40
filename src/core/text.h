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
std::string replace_all(std::string s, std::string_view from, std::string_view to);
// Full Unicode lower-casing (ICU, root locale) of UTF-8 text.
std::string unicode_lower(std::string_view s);

}  // namespace velto::text
