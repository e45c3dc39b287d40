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
// `trim` and `trim_start` as views into `s` (no copy).
std::string_view trim_view(std::string_view s);
std::string_view trim_start_view(std::string_view s);
// The byte length of the Unicode white-space character at `s[i]`, or 0 when the character
// there is not white space (or not valid UTF-8).
std::size_t white_space_len(std::string_view s, std::size_t i);
// Calls `f(word)` for each run of characters between Unicode white space, in order (the
// words of `split_whitespace`, without building the list).
template <class F>
void for_each_word(std::string_view s, F&& f) {
  std::size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t ws;
    if (b < 0x80) ws = (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
    else ws = white_space_len(s, i);
    if (ws != 0) {
      if (start != std::string_view::npos) f(s.substr(start, i - start));
      start = std::string_view::npos;
      i += ws;
      continue;
    }
    if (start == std::string_view::npos) start = i;
    ++i;  // a continuation byte is never white space, so stepping by bytes is safe
  }
  if (start != std::string_view::npos) f(s.substr(start));
}
// Full Unicode upper-casing (ICU, root locale); may change the length.
std::string unicode_upper(std::string_view s);
std::string replace_all(std::string s, std::string_view from, std::string_view to);
// Full Unicode lower-casing (ICU, root locale) of UTF-8 text.
std::string unicode_lower(std::string_view s);

}  // namespace velto::text
