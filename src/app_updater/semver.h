// Semantic versions (2.0.0): parsing and precedence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::app_updater {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers ("alpha", "4")
  std::string build;             // build metadata; no part of precedence
};

// "1.2.3-alpha.1+build.7"; nothing for anything else (leading zeros, empty parts, "v1").
std::optional<SemVer> parse_semver(std::string_view text);

// <0, 0, >0 by precedence: numbers, then a pre-release sorts before its release,
// identifiers compared field by field (numeric below alphanumeric).
int compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace velto::app_updater
