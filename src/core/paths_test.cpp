/*
 * Checks tilde expansion, the home and XDG lookups and the nvm listing against temporary folders,
 * with environment variables set by hand. The functions read the environment on each call, so a
 * setenv takes effect in the very next lookup.
 */
#include "core/paths.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace velto::paths {
namespace {

TEST(ExpandTilde, Table) {
  testing::TempHome home;
  ::setenv("HOME", "/Users/me", 1);
  // A tilde counts only at the start, alone or before a slash: "~me/x" is not looked up as another
  // user's home, and "/tmp/~/x" stays as it is.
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
  // Comparing with what home_dir returned keeps the test free of the account it runs under.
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

TEST(NvmVersionFolders, ByteOrderOfNamesAndFoldersOnlyWhenAsked) {
  testing::TempDir home;
  const std::string root = home / ".nvm/versions/node";
  EXPECT_TRUE(nvm_version_folders(home.path(), NameOrder::Ascending, true).empty());  // no nvm at all
  // The empty bin/node files matter only for their parent folders; the listing looks no deeper
  // than the version names.
  for (const char* v : {"v9.11.2", "v18.20.4", "v20.11.1"}) testing::write_file(root + "/" + v + "/bin/node", "");
  testing::write_file(root + "/stray", "");                        // a file, not a version
  std::filesystem::create_directory_symlink(root + "/v20.11.1", root + "/lts");  // a link to a version
  // In byte order "v18.20.4" comes before "v9.11.2" because '1' is below '9', and "lts" comes
  // before both. The link passes the folder filter because it leads to a folder, while "stray"
  // appears only when the filter is off.
  struct Case {
    NameOrder order;
    bool folders_only;
    std::vector<std::string> names;
  } cases[] = {
      {NameOrder::Ascending, true, {"lts", "v18.20.4", "v20.11.1", "v9.11.2"}},
      {NameOrder::Descending, true, {"v9.11.2", "v20.11.1", "v18.20.4", "lts"}},
      {NameOrder::Descending, false, {"v9.11.2", "v20.11.1", "v18.20.4", "stray", "lts"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> want;
    for (const auto& n : c.names) want.push_back(root + "/" + n);
    EXPECT_EQ(nvm_version_folders(home.path(), c.order, c.folders_only), want)
        << static_cast<int>(c.order) << c.folders_only;
  }
}

}  // namespace
}  // namespace velto::paths
