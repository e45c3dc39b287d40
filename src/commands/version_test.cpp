/*
 * Runs parse_build_label over one table of inputs and expected labels; the two helpers are
 * exercised only through it.
 */
#include "commands/version.h"

#include <gtest/gtest.h>

namespace velto::commands::version {
namespace {

TEST(BuildLabel, Examples) {
  // The number 4294967296 is 2^32, one past what fits_u32 takes, so that row falls back to the "v"
  // form with its text unchanged. "12345.1.2" gets there because its first part has five digits,
  // not four.
  const std::pair<const char*, const char*> cases[] = {
      {"", "b?"},
      {"   ", "b?"},
      {"0.250107.15", "b15"},
      {"1.20250107.3", "b3"},
      {"2026.6.3-alpha.4", "Alpha 2026.6.3.4"},
      {"2025.3.14", "2025.3.14"},
      {"2025.03.14", "2025.3.14"},
      {"2025.3.14+5", "2025.3.14"},
      {"2025.3.14-stable.1", "2025.3.14"},
      {"2025.3.14-stable", "v2025.3.14-stable"},
      {"2025.3.14-beta.1", "v2025.3.14-beta.1"},
      {"2025.3.14-alpha", "v2025.3.14-alpha"},
      {"2025.1.4294967296", "v2025.1.4294967296"},
      {"1.4.2", "v1.4.2"},
      {"1.4.2+7", "v1.4.2"},
      {"1.4.2-alpha.3", "Alpha 1.4.2-alpha.3"},
      {"1.4.2-rc.1", "v1.4.2-rc.1"},
      {"12345.1.2", "v12345.1.2"},
      {"0.1.0", "dev"},
      {"0.0.0", "dev"},
      {"0.1.0+9", "dev"},
      {"0.1.0-alpha.1", "Alpha 0.1.0-alpha.1"},
      {"1.4", "b?"},
      {"v1.4.2", "b?"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(parse_build_label(in), out) << in;
}

}  // namespace
}  // namespace velto::commands::version
