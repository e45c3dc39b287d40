#include "vault/index/ignored.h"

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "testing/temp_home.h"
#include "testing/vault_fixture.h"

namespace velto::vault {
namespace {
using testing::TempDir;

VaultEntry entry(const std::string& path) {
  VaultEntry e;
  e.path = path;
  return e;
}

std::vector<std::string> paths_of(const std::vector<VaultEntry>& es) {
  std::vector<std::string> out;
  for (auto& e : es) out.push_back(e.path);
  return out;
}

TEST(GitIgnoreFilter, HidesIgnoredEntriesAndFailsOpen) {
  // As the app does at start-up: git may leave before it has read every path written to it
  // (outside a repository it stops at once), and the write must fail, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  TempDir d;
  const std::string v = d.path();
  std::vector<VaultEntry> entries = {entry(v + "/notes/a.md"), entry(v + "/build/out.md"), entry(v + "/sub/secret.md"),
                                     entry(v + "/caf\xc3\xa9 \"x\".md"), entry("/elsewhere/z.md")};
  // Not a repository: nothing hidden even with a .gitignore.
  testing::write_file(v + "/.gitignore", "build/\n");
  EXPECT_EQ(filter_gitignored_entries(v, entries, true).size(), 5u);
  testing::git_in(v, {"init", "-q"});
  std::filesystem::create_directories(v + "/build");
  // Nested ignore files count, and names with non-ASCII bytes and quotes come back exact.
  testing::write_file(v + "/sub/.gitignore", "secret.md\n");
  testing::write_file(v + "/.gitignore", "build/\ncaf\xc3\xa9 \"x\".md\n");
  EXPECT_EQ(paths_of(filter_gitignored_entries(v, entries, true)),
            (std::vector<std::string>{v + "/notes/a.md", "/elsewhere/z.md"}));
  EXPECT_EQ(filter_gitignored_entries(v, entries, false).size(), 5u);
  // Only a nested ignore file: git is still asked.
  std::filesystem::remove(v + "/.gitignore");
  EXPECT_EQ(filter_gitignored_entries(v, entries, true).size(), 4u);
  EXPECT_EQ(filter_gitignored_paths(v, {v + "/sub/secret.md", v + "/notes/a.md"}, true),
            (std::vector<std::string>{v + "/notes/a.md"}));
}

TEST(GitIgnoreFilter, FolderTreesLoseIgnoredNodesWithTheirSubTrees) {
  TempDir d;
  const std::string v = d.path();
  testing::git_in(v, {"init", "-q"});
  testing::write_file(v + "/.gitignore", "build/\n");
  for (const char* f : {"build/assets/deep", "builder"}) std::filesystem::create_directories(v + "/" + f);
  std::vector<FolderNode> trees = {{"build", "build", {{"assets", "build/assets", {{"deep", "build/assets/deep", {}}}}}},
                                   {"builder", "builder", {}}};
  auto kept = filter_gitignored_folders(v, trees, true);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "builder");
}

TEST(GitIgnoreFilter, PathRules) {
  for (const char* p : {"./notes/a.md", "././notes/a.md", "notes\\a.md", "/notes/a.md/"})
    EXPECT_EQ(normalize_relative_path(p), "notes/a.md") << p;
  EXPECT_EQ(normalize_relative_path("/"), "");
  EXPECT_EQ(normalize_relative_path("./"), "");
  EXPECT_EQ(relative_path("/v", "/v/a/b.md"), "a/b.md");
  EXPECT_EQ(relative_path("/v", "/vault/a.md"), std::nullopt);
  EXPECT_EQ(relative_path("/v", "/v"), std::nullopt);
  std::unordered_set<std::string> ignored = {"a"};
  EXPECT_TRUE(path_or_parent_is_ignored("a/b/c", ignored));
  EXPECT_FALSE(path_or_parent_is_ignored("ab/c", ignored));
}

}  // namespace
}  // namespace velto::vault
