#include "core/paths.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace velto::paths {
namespace {

TEST(ExpandTilde, Table) {
  testing::TempHome home;
  ::setenv("HOME", "/Users/me", 1);
  const std::pair<const char*, const char*> cases[] = {
      {"~", "/Users/me"},          {"~/Notes/a.md", "/Users/me/Notes/a.md"},
      {"~/", "/Users/me/"},        {"~//etc", "/etc"},
      {"~me/x", "~me/x"},          {"/tmp/~/x", "/tmp/~/x"},
      {"x~", "x~"},                {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(expand_tilde(in), out) << in;
}

TEST(ExpandTilde, EmptyHomeFallsBackToUserDatabase) {
  testing::TempHome home;
  ::setenv("HOME", "", 1);
  auto h = home_dir();
  ASSERT_TRUE(h.has_value());  // the test user has a passwd entry
  EXPECT_EQ(expand_tilde("~/x"), *h + "/x");
}

TEST(ConfigDir, XdgOverridesOnlyWhenAbsolute) {
  testing::TempHome home;
  EXPECT_EQ(config_dir(), home.path() + "/.config");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(config_dir(), home.path() + "/.config");
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(config_dir(), "/cfg");
}

}  // namespace
}  // namespace velto::paths
