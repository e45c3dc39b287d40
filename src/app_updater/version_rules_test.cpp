/*
 * Pins the pure rules behind an update decision in tables of inputs and expected results: which
 * channel applies, which feed addresses are accepted, what counts as a version and how two
 * versions rank. No server is contacted.
 */
#include <gtest/gtest.h>

#include "app_updater/release_channel.h"
#include "app_updater/semver.h"
#include "core/error.h"
#include "core/http.h"

namespace velto::app_updater {
namespace {

TEST(ReleaseChannel, ChosenFromTheSettingOrTheRunningVersion) {
  // The setting is trimmed and compared without regard to case; a value such as "beta" or a blank
  // one falls back to the running version. That version means alpha only if its pre-release part
  // starts with lower-case "alpha." plus more: 1.0.0-alpha and 1.0.0+alpha.1 both stay stable.
  struct Case {
    std::optional<std::string> value;
    std::string running;
    ReleaseChannel expected;
  } cases[] = {
      {" Stable ", "2026.6.3-alpha.4", ReleaseChannel::Stable},
      {"ALPHA", "2026.6.3", ReleaseChannel::Alpha},
      {"beta", "2026.6.3-alpha.4", ReleaseChannel::Alpha},
      {"", "2026.6.3", ReleaseChannel::Stable},
      {std::nullopt, "2026.6.3-alpha.4", ReleaseChannel::Alpha},
      {std::nullopt, "1.0.0-alpha", ReleaseChannel::Stable},
      {std::nullopt, "1.0.0-Alpha.1", ReleaseChannel::Stable},
      {std::nullopt, "1.0.0-beta.2", ReleaseChannel::Stable},
      {std::nullopt, "1.0.0+alpha.1", ReleaseChannel::Stable},
      {std::nullopt, "1.0.0-alpha.1+build.7", ReleaseChannel::Alpha},
      {"  ", " 1.0.0-alpha.1 ", ReleaseChannel::Alpha},
  };
  for (const auto& c : cases)
    EXPECT_EQ(from_settings_value(c.value, c.running), c.expected) << c.value.value_or("<none>") << " " << c.running;
}

TEST(ReleaseChannel, FeedAddressMustBeHttpsOrLoopback) {
  EXPECT_EQ(updater_endpoint("https://updates.example.org", ReleaseChannel::Alpha),
            "https://updates.example.org/alpha/latest.json");
  EXPECT_EQ(updater_endpoint("http://127.0.0.1:8080", ReleaseChannel::Stable), "http://127.0.0.1:8080/stable/latest.json");
  for (const char* bad : {"http://updates.example.org", "ftp://127.0.0.1", "file://", "", "updates.example.org"}) {
    try {
      updater_endpoint(bad, ReleaseChannel::Stable);
      ADD_FAILURE() << bad;
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Invalid updater endpoint: ", 0), 0u) << e.what();
    }
  }
  // An empty result means accepted; otherwise a text comes back. Plain http passes for loopback,
  // but not for a private network address.
  EXPECT_EQ(http::check_update_address("http://localhost:9/p.tar.gz"), "");
  EXPECT_NE(http::check_update_address("http://10.0.0.1/p.tar.gz"), "");
}

TEST(SemVer, ParsesOnlyValidVersions) {
  auto v = parse_semver("2026.6.3-alpha.4+build.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 2026u);
  // Pre-release identifiers are kept as text, even numeric ones such as "4".
  EXPECT_EQ(v->pre, (std::vector<std::string>{"alpha", "4"}));
  EXPECT_EQ(v->build, "build.7");
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.x",
                          "1.2.3+", "1.2.3-é"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(SemVer, PrecedenceFollowsTheStandardOrder) {
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.2.0", "1.10.0", "2.0.0"};
  // Each neighbouring pair is compared both ways. Numeric parts rank as numbers, so beta.2 comes
  // before beta.11 and 1.2.0 before 1.10.0.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = *parse_semver(ordered[i]), b = *parse_semver(ordered[i + 1]);
    EXPECT_LT(compare_precedence(a, b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_precedence(b, a), 0);
  }
  // Build metadata has no say in the order.
  EXPECT_EQ(compare_precedence(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")), 0);
}

}  // namespace
}  // namespace velto::app_updater
