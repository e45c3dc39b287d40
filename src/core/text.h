// Text helpers shared by every module: trimming, ASCII case, UTF-8 repair.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::text {

// Cuts Unicode white space (the White_Space property) from both ends.
std::string trim(std::string_view s);
// The trimmed text, or nothing when absent or blank: how optional text fields are stored.
std::optional<std::string> normalize_optional_string(const std::optional<std::string>& v);
// Lowers A-Z only; every other byte is kept.
std::string ascii_lower(std::string_view s);
// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);
// True for a non-empty text of ASCII digits only.
bool is_ascii_digits(std::string_view s);
// True for 1 to `max` characters of the URL-safe alphabet (ASCII letters, digits, "-",
// "_"): a text that can go into a URL path or fragment as it is, with nothing that could
// end the segment, start a query or fragment, or climb out of the path.
bool url_safe_token(std::string_view s, std::size_t max = 256);
// Appends the UTF-8 encoding of the code point `cp` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, std::uint32_t cp);
// Decodes bytes as UTF-8, replacing each invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The longest start of UTF-8 text `s` of at most `max_bytes` bytes that does not end
// inside a character.
std::string_view utf8_prefix(std::string_view s, std::size_t max_bytes);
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
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  auto ascii_space = [](unsigned char b) { return b == ' ' || static_cast<unsigned>(b - 0x09) <= 4u; };
  // Only these lead bytes begin a non-ASCII white-space character (U+0085, U+00A0, U+1680,
  // U+2000..U+205F, U+3000); any other byte of a word is stepped over as it is.
  auto may_start_space = [](unsigned char b) { return b == 0xC2 || b == 0xE1 || b == 0xE2 || b == 0xE3; };
  std::size_t i = 0;
  for (;;) {
    while (i < n) {  // white space
      unsigned char b = p[i];
      if (b < 0x80) {
        if (!ascii_space(b)) break;
        ++i;
        continue;
      }
      std::size_t ws = may_start_space(b) ? white_space_len(s, i) : 0;
      if (ws == 0) break;
      i += ws;
    }
    if (i >= n) return;
    std::size_t start = i;
    while (i < n) {  // a word
      unsigned char b = p[i];
      if (b < 0x80) {
        if (ascii_space(b)) break;
      } else if (may_start_space(b) && white_space_len(s, i) != 0) {
        break;
      }
      ++i;  // a continuation byte is never white space, so stepping by bytes is safe
    }
    f(s.substr(start, i - start));
  }
}
// Full Unicode upper-casing (ICU, root locale); may change the length.
std::string unicode_upper(std::string_view s);
std::string replace_all(std::string s, std::string_view from, std::string_view to);
// Full Unicode lower-casing (ICU, root locale) of UTF-8 text.
std::string unicode_lower(std::string_view s);

}  // namespace velto::text
