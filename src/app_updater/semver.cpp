/*
 * Splits a version text into numbers, pre-release identifiers and build metadata, and orders two
 * parsed versions. The comparison relies on the parser having refused leading zeros in numeric
 * identifiers.
 */
#include "app_updater/semver.h"

#include "core/text.h"

namespace velto::app_updater {
namespace {

bool identifier_chars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  return true;
}

std::optional<std::uint64_t> number(std::string_view s) {
  // Nineteen digits at most keeps the sum below from overflowing: 9999999999999999999 still fits
  // in 64 bits, while some 20-digit numbers do not.
  if (!text::is_ascii_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // The build part is cut off before the search for a dash, since it may hold dashes itself:
  // "1.0.0+a-b" has no pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    for (const auto& id : text::split(v.build, '.'))
      if (!identifier_chars(id)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto& id : text::split(text.substr(dash + 1), '.')) {
      if (!identifier_chars(id) || (text::is_ascii_digits(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
      v.pre.push_back(std::move(id));
    }
    text = text.substr(0, dash);
  }
  auto parts = text::split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  auto ma = number(parts[0]), mi = number(parts[1]), pa = number(parts[2]);
  if (!ma || !mi || !pa) return std::nullopt;
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  return v;
}

int compare_precedence(const SemVer& a, const SemVer& b) {
  auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // An empty list means a release, which ranks above its pre-releases: 1.3.0 is newer than
  // 1.3.0-alpha.4.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const auto &x = a.pre[i], &y = b.pre[i];
    bool xn = text::is_ascii_digits(x), yn = text::is_ascii_digits(y);
    int c;
    // Without leading zeros the longer number is the larger, so "9" sorts below "10" and
    // identifiers of any length compare without conversion or overflow.
    if (xn && yn)
      c = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
    else if (xn != yn)
      c = xn ? -1 : 1;
    else
      c = x.compare(y);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  // With all shared identifiers equal, the longer list wins: alpha is older than alpha.1.
  return cmp(a.pre.size(), b.pre.size());
}

}  // namespace velto::app_updater
