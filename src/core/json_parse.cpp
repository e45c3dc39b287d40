#include "core/json_parse.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"

namespace velto::json::detail {
namespace {

// The reader recurses once per nesting level; deeper documents (a caller may allow any
// depth) are left to the library, whose parser keeps its own stack.
constexpr int kOwnDepth = 256;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  Reader(std::string_view text, int max_depth, bool keep_repeats)
      : p_(text.data()),
        end_(text.data() + text.size()),
        max_depth_(std::min(max_depth, kOwnDepth)),
        keep_repeats_(keep_repeats) {}

  bool document(Json& out) {
    // The library skips a leading byte-order mark; such a text is left to it.
    if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) return false;
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    return p_ == end_;
  }

 private:
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // `depth`: the containers open around this value.
  bool value(Json& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(out, depth);
      case '[': return array(out, depth);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = Json(std::move(s));
        return true;
      }
      case 't': return literal("true", out, Json(true));
      case 'f': return literal("false", out, Json(false));
      case 'n': return literal("null", out, Json(nullptr));
      default: return number(out);
    }
  }

  bool literal(std::string_view word, Json& out, Json v) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    out = std::move(v);
    return true;
  }

  bool object(Json& out, int depth) {
    if (depth >= max_depth_) return false;
    ++p_;
    // Members wait on a stack shared by all open objects; the object's own storage is
    // made once, at its close, with room for exactly its members.
    const std::size_t base = members_.size();
    skip_space();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      out = Json::object();
      return true;
    }
    for (;;) {
      skip_space();
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_space();
      Json v;
      if (!value(v, depth + 1)) return false;
      if (!keep_repeats_)
        for (std::size_t i = base; i < members_.size(); ++i)
          if (members_[i].first == key) return false;  // the library's rule for repeats applies
      members_.emplace_back(std::move(key), std::move(v));
      skip_space();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != '}') return false;
      ++p_;
      break;
    }
    out = Json::object();
    auto& dst = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    dst.reserve(members_.size() - base);
    for (std::size_t i = base; i < members_.size(); ++i)
      dst.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end());
    return true;
  }

  bool array(Json& out, int depth) {
    if (depth >= max_depth_) return false;
    ++p_;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    skip_space();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      skip_space();
      if (!value(items.emplace_back(), depth + 1)) return false;
      skip_space();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != ']') return false;
      ++p_;
      return true;
    }
  }

  // Past the bytes a string holds as they are: printable ASCII other than the quote and
  // the backslash, and well-formed UTF-8 sequences. False on ill-formed UTF-8.
  bool scan_plain() {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto zero_byte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    for (;;) {
      // Eight bytes at a time while none needs a look of its own: a quote, a backslash, a
      // control character or a byte of a multi-byte sequence. The lowest flag is exact
      // (a false one can only follow a true one), so the scan stops right at it.
      while (end_ - p_ >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p_, 8);
        std::uint64_t special = (w & highs) | ((w - ones * 0x20) & ~w & highs) | zero_byte(w ^ (ones * '"')) |
                                zero_byte(w ^ (ones * '\\'));
        if (!special) {
          p_ += 8;
          continue;
        }
        if constexpr (std::endian::native == std::endian::little) p_ += std::countr_zero(special) / 8;
        break;
      }
      if (p_ == end_) return true;
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c >= 0x80) {
        if (!utf8_sequence()) return false;
        continue;
      }
      if (c < 0x20 || c == '"' || c == '\\') return true;
      ++p_;
    }
  }

  // One UTF-8 sequence from its lead byte: no overlong form, surrogate or code point past
  // U+10FFFF (the library's ranges).
  bool utf8_sequence() {
    unsigned c = static_cast<unsigned char>(*p_);
    std::ptrdiff_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 1;
    else if (c == 0xE0) n = 2, lo = 0xA0;
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) n = 2;
    else if (c == 0xED) n = 2, hi = 0x9F;
    else if (c == 0xF0) n = 3, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 3;
    else if (c == 0xF4) n = 3, hi = 0x8F;
    else return false;
    if (end_ - p_ <= n) return false;
    unsigned first = static_cast<unsigned char>(p_[1]);
    if (first < lo || first > hi) return false;
    for (std::ptrdiff_t i = 2; i <= n; ++i)
      if ((static_cast<unsigned char>(p_[i]) & 0xC0) != 0x80) return false;
    p_ += n + 1;
    return true;
  }

  bool string(std::string& out) {
    ++p_;  // the opening quote
    const char* run = p_;
    if (!scan_plain()) return false;
    if (p_ != end_ && *p_ == '"') {  // no escape: the string is cut from the text in one piece
      out = std::string(run, p_);
      ++p_;
      return true;
    }
    out.assign(run, p_);
    for (;;) {
      if (p_ == end_) return false;
      if (*p_ == '"') {
        ++p_;
        return true;
      }
      if (*p_ != '\\' || !escape(out)) return false;  // a raw control character, or a bad escape
      run = p_;
      if (!scan_plain()) return false;
      out.append(run, p_);
    }
  }

  int hex4() {
    if (end_ - p_ < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      int d = hex_value(p_[i]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    p_ += 4;
    return v;
  }

  bool escape(std::string& out) {
    if (end_ - p_ < 2) return false;
    char e = p_[1];
    p_ += 2;
    switch (e) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    int cp = hex4();
    if (cp < 0) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate must follow a high one
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      int low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    text::append_utf8(out, static_cast<std::uint32_t>(cp));
    return true;
  }

  bool digits() {
    if (p_ == end_ || !is_digit(*p_)) return false;
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return true;
  }

  bool number(Json& out) {
    const char* start = p_;
    bool negative = *p_ == '-', integer = true;
    if (negative) ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') ++p_;
    else if (!digits()) return false;
    if (p_ != end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (!digits()) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    // As the library reads them: a whole number is signed when negative, unsigned
    // otherwise; one outside 64 bits (which it makes a float) is left to it.
    if (integer && negative) {
      std::int64_t v = 0;
      auto r = std::from_chars(start, p_, v);
      if (r.ec != std::errc() || r.ptr != p_) return false;
      out = Json(v);
      return true;
    }
    if (integer) {
      std::uint64_t v = 0;
      auto r = std::from_chars(start, p_, v);
      if (r.ec != std::errc() || r.ptr != p_) return false;
      out = Json(v);
      return true;
    }
    double v = 0;
    auto r = std::from_chars(start, p_, v);
    if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(v)) return false;
    out = Json(v);
    return true;
  }

  const char* p_;
  const char* end_;
  int max_depth_;
  bool keep_repeats_;
  std::vector<std::pair<std::string, Json>> members_;
};

}  // namespace

std::optional<Json> parse_direct(std::string_view text, int max_depth, bool keep_repeats) {
  Json root;
  if (!Reader(text, max_depth, keep_repeats).document(root)) return std::nullopt;
  return root;
}

}  // namespace velto::json::detail
