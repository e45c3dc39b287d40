// Direct JSON writers: the library's compact bytes without building a DOM, and a
// streaming re-indenter from the compact form to the pretty one.
#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/json.h"

#include <functional>

namespace velto::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Whether the byte needs more than a plain copy inside a string.
constexpr bool special(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// Whether any of the eight bytes at `p` is special, tested on the word at once: bytes of
// 0x80 and above, bytes below 0x20, and bytes equal to '"' or '\\' (a zero after the xor).
// The borrow tricks may flag a byte wrongly only after a truly flagged one, so the answer
// for the word as a whole is exact.
bool any_special(const unsigned char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  auto zero_byte = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
  const std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
  return ((w & highs) | below_space | zero_byte(w ^ (ones * '"')) | zero_byte(w ^ (ones * '\\'))) != 0;
}

// The length of the well-formed UTF-8 sequence starting at `p` (a byte >= 0x80), or 0
// when it is ill-formed; then `bad` is the length of its maximal ill-formed subpart (at
// least 1), which becomes one U+FFFD. Overlong forms, surrogates and code points above
// U+10FFFF are ill-formed.
std::size_t utf8_sequence(const unsigned char* p, std::size_t n, std::size_t& bad) {
  const unsigned char c = p[0];
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c < 0xC2) {
    bad = 1;
    return 0;
  } else if (c < 0xE0) {
    need = 1;
  } else if (c < 0xF0) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c < 0xF5) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (k >= n) {  // cut short by the end of the string
      bad = k;
      return 0;
    }
    const unsigned char b = p[k];
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) {
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

void append_indent(std::string& out, std::size_t depth) { out.append(depth * 2, ' '); }

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  out.reserve(out.size() + n + 2);
  out += '"';
  std::size_t start = 0, i = 0;
  while (i < n) {
    if (i + 8 <= n && !any_special(p + i)) {
      i += 8;
      continue;
    }
    const unsigned char c = p[i];
    if (!special(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::size_t bad = 0;
      if (std::size_t len = utf8_sequence(p + i, n - i, bad)) {
        i += len;
        continue;
      }
      out.append(s.data() + start, i - start);
      out += kReplacement;
      i += bad;
      start = i;
      continue;
    }
    out.append(s.data() + start, i - start);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, sizeof esc);
      }
    }
    start = ++i;
  }
  out.append(s.data() + start, n - start);
  out += '"';
}

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_compact(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: append_int(out, v.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: append_uint(out, v.get<std::uint64_t>()); return;
    case Json::value_t::string: append_quoted(out, v.get_ref<const std::string&>()); return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        append_compact(out, e);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        append_quoted(out, it.key());
        out += ':';
        append_compact(out, it.value());
      }
      out += '}';
      return;
    }
    default:  // floating point, binary, discarded: the library's own form
      out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void pretty_from_compact(std::string_view in, const std::function<void(std::string_view)>& sink) {
  // Output goes out in chunks of a fixed buffer: a large answer never needs a second copy.
  constexpr std::size_t kChunk = 1 << 16;
  std::string out;
  out.reserve(kChunk + 4096);
  std::size_t depth = 0;
  const std::size_t n = in.size();
  auto next_token = [&](std::size_t i) {
    while (i < n && (in[i] == ' ' || in[i] == '\t' || in[i] == '\n' || in[i] == '\r')) ++i;
    return i;
  };
  std::size_t i = 0;
  while (i < n) {
    if (out.size() >= kChunk) {
      sink(out);
      out.clear();
    }
    const char c = in[i];
    switch (c) {
      case '{':
      case '[': {
        const char close = c == '{' ? '}' : ']';
        std::size_t j = next_token(i + 1);
        if (j < n && in[j] == close) {  // empty: "{}" / "[]" on one line
          out += c;
          out += close;
          i = j + 1;
          break;
        }
        out += c;
        out += '\n';
        append_indent(out, ++depth);
        ++i;
        break;
      }
      case '}':
      case ']':
        out += '\n';
        append_indent(out, depth ? --depth : 0);
        out += c;
        ++i;
        break;
      case ',':
        out += ",\n";
        append_indent(out, depth);
        ++i;
        break;
      case ':':
        out += ": ";
        ++i;
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        ++i;
        break;
      case '"': {
        // Copy the string as written, up to its closing quote: the first quote that is
        // not preceded by an odd run of backslashes.
        std::size_t j = i + 1;
        for (;;) {
          const void* q = j < n ? std::memchr(in.data() + j, '"', n - j) : nullptr;
          if (!q) {
            j = n;
            break;
          }
          j = static_cast<const char*>(q) - in.data();
          std::size_t slashes = 0;
          while (j - slashes > i + 1 && in[j - slashes - 1] == '\\') ++slashes;
          ++j;
          if (slashes % 2 == 0) break;
        }
        out.append(in.data() + i, j - i);
        i = j;
        break;
      }
      default: {
        // A number, true, false or null: copied up to the next structural character.
        std::size_t j = i + 1;
        while (j < n) {
          const char d = in[j];
          if (d == ',' || d == ']' || d == '}' || d == ':' || d == ' ' || d == '\t' || d == '\n' || d == '\r') break;
          ++j;
        }
        out.append(in.data() + i, j - i);
        i = j;
      }
    }
  }
  if (!out.empty()) sink(out);
}

std::string pretty_from_compact(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  pretty_from_compact(in, [&](std::string_view chunk) { out.append(chunk); });
  return out;
}

}  // namespace velto::json
