/*
 * Writes one frontmatter field as YAML text. A value decoded from JSON is held in a variant;
 * format_yaml_field renders the key and the value separately and joins them on one line, or on two
 * entries for a filled list. Single-line texts stay bare unless needs_quotes finds that they could
 * be read as something else, while list items are always quoted. The functions keep no state
 * between calls.
 */
#include "frontmatter/yaml_render.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "core/text.h"
#include "core/yaml.h"

namespace velto::frontmatter {
namespace {

// The standard decimal floating-point syntax: sign, digits, point, exponent; or
// inf / infinity / nan in any case.
bool reads_as_float(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string rest = text::ascii_lower(s.substr(i));
  if (rest == "inf" || rest == "infinity" || rest == "nan") return true;
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." fails.
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    // An exponent mark without digits, as in "1e", is not a number.
    if (exp == 0) return false;
  }
  // Text left over after the number, as in "1.5kg", means it is no float.
  return i == s.size();
}

// Tab is let through: needs_quotes checks for it at the edges, and inside a text it may stay bare.
bool has_control_char(std::string_view s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  return false;
}

bool needs_quotes(std::string_view s) {
  // Also keeps front() and back() below from being called on an empty text.
  if (s.empty()) return false;  // written bare: "key: "
  // Wider than YAML demands: "12:30" is quoted although its colon has no space after it.
  if (s.find(':') != std::string_view::npos || s.find('#') != std::string_view::npos) return true;
  char first = s.front();
  if (first == '{' || first == '[') return true;
  if (s == "true" || s == "false" || s == "null") return true;
  if (reads_as_float(s)) return true;
  // Indicators that start something other than a plain text, and edges of white space
  // a plain text would lose.
  static constexpr std::string_view kIndicators = "-*&!%@`'\"|>?,]}";
  if (kIndicators.find(first) != std::string_view::npos) return true;
  if (first == ' ' || first == '\t' || s.back() == ' ' || s.back() == '\t') return true;
  if (has_control_char(s)) return true;
  // Whatever else the reader would not take back as this text (True, ~, 0x1F, ...).
  auto back = yaml::resolve_plain_scalar(s);
  return !back.is_string() || back.get<std::string>() != s;
}

std::string format_number(double n) {
  if (std::isfinite(n) && std::trunc(n) == n) {
    // As a double this constant rounds up to 2^63, the first value that no longer fits. The check
    // must come before the cast, which is undefined out of range.
    if (n >= 9223372036854775807.0) return "9223372036854775807";
    if (n <= -9223372036854775808.0) return "-9223372036854775808";
    return std::to_string(static_cast<std::int64_t>(n));
  }
  if (std::isnan(n)) return "NaN";
  if (std::isinf(n)) return n > 0 ? "inf" : "-inf";
  // Fixed notation has no exponent, so small values grow long: 5e-324 takes 326 characters, which
  // fits. Numbers large enough to be long are whole and have already returned.
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Lines split at "\n", a "\r" before it dropped, no empty last line.
std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto j = s.find('\n', i);
    if (j == std::string_view::npos) j = s.size();
    auto line = s.substr(i, j - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    i = j + 1;
  }
  return out;
}

}  // namespace

// The full name is needed: a bare needs_quotes would find this member itself and recurse without
// end.
bool YamlText::needs_quotes(std::string_view text) { return velto::frontmatter::needs_quotes(text); }

std::string YamlText::quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Compared as unsigned because plain char may be negative for bytes from 0x80 up.
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The C1 controls and the two Unicode line separators: a YAML reader would take them
    // as line breaks or refuse them, so they are escaped too.
    if (c == 0xC2 && i + 1 < s.size()) {
      unsigned char d = static_cast<unsigned char>(s[i + 1]);
      // In UTF-8 the second byte of these characters equals their code point, so C2 80 is written
      // as \x80.
      if (d >= 0x80 && d <= 0x9F) {
        out += d == 0x85 ? std::string("\\N") : fmt::format("\\x{:02X}", d);
        ++i;
        continue;
      }
    }
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\L" : "\\P";
      i += 2;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // Bytes from 0x80 up fall through unchanged, which keeps other UTF-8 characters readable.
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\x{:02X}", c);
        else
          out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string format_yaml_key(std::string_view key) {
  for (unsigned char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return YamlText::quoted(key);
  return std::string(key);
}

std::string FrontmatterValue::to_yaml_value() const {
  if (std::holds_alternative<std::nullptr_t>(v)) return "null";
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (auto* n = std::get_if<double>(&v)) return format_number(*n);
  if (auto* list = std::get_if<std::vector<std::string>>(&v)) {
    // Without items there would be nothing after the key, which reads as null; "[]" keeps it a
    // list.
    if (list->empty()) return "[]";
    std::string out;
    // The newline goes before each item but the first, so the result neither starts nor ends with
    // one.
    for (std::size_t i = 0; i < list->size(); ++i) out += (i ? "\n  - " : "  - ") + YamlText::quoted((*list)[i]);
    return out;
  }
  const auto& s = std::get<std::string>(v);
  if (s.find('\n') != std::string::npos) {
    auto lines = split_lines(s);
    std::string out = "|";
    // A first line that starts with white space needs the indentation stated.
    for (auto line : lines)
      if (!line.empty()) {
        // Without the number a reader would count the text's own spaces as indentation. " a\nb"
        // becomes "|2", then "   a", then "  b". Empty lines at the start are passed over to find
        // the first line with content.
        if (line.front() == ' ') out += "2";
        break;
      }
    for (auto line : lines) {
      out += '\n';
      if (!line.empty()) out += "  " + std::string(line);
    }
    return out;
  }
  return needs_quotes(s) ? YamlText::quoted(s) : s;
}

std::vector<std::string> format_yaml_field(std::string_view key, const FrontmatterValue& value) {
  std::string k = format_yaml_key(key), val = value.to_yaml_value();
  auto* list = std::get_if<std::vector<std::string>>(&value.v);
  // The second entry holds all items joined by newlines, so one entry can span several lines. An
  // empty list takes the path below and gives "key: []".
  if (list && !list->empty()) return {k + ":", val};
  return {k + ": " + val};
}

FrontmatterValue frontmatter_value_from_json(const json::Json& j) {
  if (j.is_string()) return {j.get<std::string>()};
  // Integers become doubles too, exact up to 2^53; format_number writes whole ones without a
  // point.
  if (j.is_number()) return {j.get<double>()};
  if (j.is_boolean()) return {j.get<bool>()};
  if (j.is_array()) {
    std::vector<std::string> items;
    for (auto& x : j) {
      // One item that is not text refuses the whole list; nothing is converted or skipped.
      if (!x.is_string()) throw json::DecodeError("data did not match any variant of untagged enum FrontmatterValue");
      items.push_back(x.get<std::string>());
    }
    return {items};
  }
  if (j.is_null()) return {nullptr};
  throw json::DecodeError("data did not match any variant of untagged enum FrontmatterValue");
}

}  // namespace velto::frontmatter
