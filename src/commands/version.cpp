/*
 * Turns version text into a short label in steps: trim it, try the legacy form, strip what follows
 * '+', split off the pre-release at the first '-', then read the rest as three numbers. The first
 * form that fits decides, so the order of the tests matters, and text that fits none gives "b?".
 */
#include "commands/version.h"

#include <cstdint>
#include <limits>

#include "core/text.h"

namespace velto::commands::version {
namespace {

// The limit is checked after each digit, so v is below 2^32 before the next multiply and cannot
// overflow 64 bits. It assumes digits, which the caller has already checked.
std::optional<std::uint64_t> fits_u32(std::string_view s) {
  std::uint64_t v = 0;
  for (char c : s) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return v;
}

}  // namespace

std::optional<std::array<std::string, 3>> split_numeric_version_parts(std::string_view t) {
  auto parts = text::split(t, '.');
  if (parts.size() != 3) return std::nullopt;
  for (const auto& p : parts)
    if (!text::is_ascii_digits(p)) return std::nullopt;
  return std::array<std::string, 3>{parts[0], parts[1], parts[2]};
}

std::optional<std::string> parse_legacy_build_label(std::string_view t) {
  auto parts = text::split(t, '.');
  if (parts.size() != 3) return std::nullopt;
  // Needing six digits in the middle keeps "2025.3.14" out of this form.
  if (parts[1].size() < 6 || !text::is_ascii_digits(parts[1]) || !text::is_ascii_digits(parts[2])) return std::nullopt;
  return "b" + parts[2];
}

std::string parse_build_label(std::string_view raw) {
  const std::string t = text::trim(raw);
  if (t.empty()) return "b?";
  if (auto legacy = parse_legacy_build_label(t)) return *legacy;

  const std::string base = t.substr(0, t.find('+'));
  const auto dash = base.find('-');
  const std::string number = dash == std::string::npos ? base : base.substr(0, dash);
  const std::optional<std::string> pre =
      dash == std::string::npos ? std::nullopt : std::optional(base.substr(dash + 1));

  const auto triple = split_numeric_version_parts(number);
  if (triple && (*triple)[0].size() == 4) {
    auto minor = fits_u32((*triple)[1]);
    auto patch = fits_u32((*triple)[2]);
    if (minor && patch) {
      // Going through integers drops leading zeros: "2025.03.14" becomes "2025.3.14". Four digits
      // cannot overflow stoull.
      const std::string n = std::to_string(std::stoull((*triple)[0])) + "." + std::to_string(*minor) +
                            "." + std::to_string(*patch);
      if (!pre) return n;
      if (pre->size() >= 6) {
        if (text::starts_with(*pre, "alpha.")) return "Alpha " + n + "." + pre->substr(6);
        if (text::starts_with(*pre, "stable.")) return n;
      }
    }
  }
  if (!triple) return "b?";
  if (pre) {
    if (pre->size() >= 6 && text::starts_with(*pre, "alpha.")) return "Alpha " + base;
    return "v" + base;
  }
  if (base == "0.1.0" || base == "0.0.0") return "dev";
  return "v" + base;
}

}  // namespace velto::commands::version
