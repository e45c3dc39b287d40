// The build label shown to the user, derived from the application's version text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velto::commands::version {

// The three parts of "a.b.c" when each is non-empty ASCII digits; else nothing.
std::optional<std::array<std::string, 3>> split_numeric_version_parts(std::string_view text);
// "b" and the build number for legacy versions like "0.250107.15"; else nothing.
std::optional<std::string> parse_legacy_build_label(std::string_view text);
// "Alpha 2026.6.3.4" for "2026.6.3-alpha.4", and the other forms; never fails.
std::string parse_build_label(std::string_view text);

}  // namespace velto::commands::version
