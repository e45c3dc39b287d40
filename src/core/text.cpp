/*
 * Provides text helpers that work on UTF-8 bytes: trimming, splitting, validation, repair, case
 * mapping and encoding. decode is the shared base, and a length of 0 from it means invalid;
 * white_space_len, trim_view, is_valid_utf8 and utf8_lossy each turn that 0 into their own answer.
 * The view-returning trims do the work and the string versions copy their result. Case mapping
 * beyond ASCII goes through ICU. No state is kept between calls.
 */
#include "core/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>

namespace velto::text {
namespace {

// Decodes one code point at `i`; returns its length, or 0 when the sequence is invalid.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  // Needs i < s.size(). For E2 82 AC the lead byte gives length 3 and cp 2; the next bytes make it
  // 0x82, then 0x20AC.
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len;
  if (b < 0x80) { cp = b; return 1; }
  if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; }
  else return 0;
  // A sequence cut off by the end of the text is invalid, and the loop below may then index
  // without checks.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Smallest code point allowed for each length, which rejects overlong forms: C0 80 decodes to 0,
  // below 0x80. Surrogates and values above 0x10FFFF are refused too.
  static const char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Follows Unicode's White_Space property, so the zero-width space U+200B does not count.
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

// Absent and blank input both give nullopt, so a returned string is never empty.
std::optional<std::string> normalize_optional_string(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  auto t = trim(*v);
  if (t.empty()) return std::nullopt;
  return t;
}

// Returns the length in bytes so callers can step over the character; 0 means no white space,
// which includes invalid bytes. Needs i < s.size().
std::size_t white_space_len(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
  char32_t cp;
  std::size_t n = decode(s, i, cp);
  return n != 0 && is_white_space(cp) ? n : 0;
}

std::string_view trim_start_view(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t n = white_space_len(s, start);
    if (n == 0) break;
    start += n;
  }
  return s.substr(start);
}

std::string_view trim_view(std::string_view s) {
  // After this, text of nothing but white space is already empty and the loop below does not run.
  s = trim_start_view(s);
  std::size_t end = s.size();
  while (end > 0) {
    auto last = static_cast<unsigned char>(s[end - 1]);
    if (last < 0x80) {
      if (last == ' ' || (last >= 0x09 && last <= 0x0D)) {
        --end;
        continue;
      }
      break;
    }
    // Step back to the start of the last code point.
    std::size_t k = end - 1;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    char32_t cp;
    std::size_t n = decode(s, k, cp);
    // The decoded character must end exactly at end. In C2 A0 80 the step back reaches C2, which
    // decodes to two bytes, not three, so the stray 80 stops the trimming.
    if (n == 0 || k + n != end || !is_white_space(cp)) break;
    end = k;
  }
  return s.substr(0, end);
}

// Bytes of multi-byte characters lie outside A to Z and stay unchanged, whatever the locale.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_valid_utf8(std::string_view s) {
  const char* p = s.data();
  std::size_t i = 0, n = s.size();
  while (i < n) {
    // Thirty-two, then eight ASCII bytes at a time: logs and notes are mostly ASCII.
    if (i + 32 <= n) {
      std::uint64_t w[4];
      std::memcpy(w, p + i, 32);
      // A set top bit in any byte means non-ASCII; joining the words with OR tests all 32 bytes at
      // once. memcpy is used because p + i need not be aligned.
      if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) == 0) {
        i += 32;
        continue;
      }
    }
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(p[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    // i is at the start of a character here, as each branch advances by whole characters.
    std::size_t len = decode(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// "a€" limited to 2 bytes gives "a": byte 2 is a continuation byte, so the cut moves back to 1.
// The result can therefore be shorter than max_bytes.
std::string_view utf8_prefix(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  std::size_t cut = max_bytes;
  // Back over continuation bytes to the start of the character the limit falls in.
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    std::size_t n = decode(s, i, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a valid character after a bad byte is kept. A cut-off E2 82
      // becomes two replacement characters.
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view x) {
  // The size test comes first because the unsigned subtraction would wrap for a shorter s.
  return s.size() >= x.size() && s.substr(s.size() - x.size()) == x;
}

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Runs one past the end so the last piece is added like the others: "a::b" gives "a", "", "b",
  // and empty text gives one empty string.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // An empty pattern matches at every position, so the loop would not end.
  if (from.empty()) return s;
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Skips the inserted text, so replacing "a" by "aa" does not match its own output.
    pos += to.size();
  }
  return s;
}

// The root locale makes the result independent of the user's language, such as the Turkish rules
// for I.
std::string unicode_lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace velto::text

namespace velto::text {

// The result holds views, not copies, so the text they point at must outlive it.
std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> out;
  for_each_word(s, [&](std::string_view w) { out.push_back(w); });
  return out;
}

std::string trim_start(std::string_view s) { return std::string(trim_start_view(s)); }

}  // namespace velto::text


namespace velto::text {

// The length may change: "ß" becomes "SS".
std::string unicode_upper(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Signs and empty text are refused, but length is not limited, so the number may still be too
// large for an integer type.
bool is_ascii_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// max is inclusive and counts bytes, which equal characters in this alphabet. The '=' of base64
// padding is refused.
bool url_safe_token(std::string_view s, std::size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

// The reverse of decode: 0x20AC gives E2 82 AC and 0x1F600 gives F0 9F 98 80. The caller must pass
// a valid code point, since surrogates and too large values are not filtered here.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace velto::text
