#include "git/history.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/git_vault.h"
#include "testing/errors.h"
#include "testing/scoped_env.h"

namespace velto::git::history {
namespace {
using testing::error_of;

using testing::GitVault;

TEST(FileDiff, PrefersUnstagedThenStagedThenTheNewFileForm) {
  GitVault v;
  v.commit_file("a.md", "one\n", "base");
  EXPECT_EQ(get_file_diff(v.path(), v / "a.md"), "");
  v.write("a.md", "two\n");
  v.git({"add", "a.md"});
  auto staged = get_file_diff(v.path(), v / "a.md");
  EXPECT_NE(staged.find("-one\n+two"), std::string::npos) << staged;
  v.write("a.md", "three\n");
  auto unstaged = get_file_diff(v.path(), v / "a.md");
  EXPECT_NE(unstaged.find("-two\n+three"), std::string::npos) << unstaged;

  v.write("notes/new.md", "x\r\ny");
  EXPECT_EQ(get_file_diff(v.path(), v / "notes/new.md"),
            "diff --git a/notes/new.md b/notes/new.md\nnew file\n--- /dev/null\n+++ b/notes/new.md\n@@ -0,0 +1,2 @@\n+x\n+y");
  v.write("empty.md", "");
  EXPECT_EQ(get_file_diff(v.path(), v / "empty.md"),
            "diff --git a/empty.md b/empty.md\nnew file\n--- /dev/null\n+++ b/empty.md\n@@ -0,0 +1,0 @@\n");
  EXPECT_EQ(get_file_diff(v.path(), v / "unknown.md"), "");
}

TEST(FileDiff, NeverReadsOutsideTheVault) {
  GitVault v;
  v.commit_file("a.md", "one\n", "base");
  testing::write_file(v.home() + "/secret.md", "secret\n");
  std::filesystem::create_symlink(v.home() + "/secret.md", v / "link.md");
  std::filesystem::create_directories(v.home() + "/outside");
  testing::write_file(v.home() + "/outside/b.md", "b\n");
  std::filesystem::create_symlink(v.home() + "/outside", v / "linkdir");
  auto refused = [&](const std::string& p) { return fmt::format("File {} is not inside vault {}", p, v.path()); };
  for (const std::string& p : {v / "../secret.md", v / "link.md", v.home() + "/secret.md"})
    EXPECT_EQ(error_of([&] { get_file_diff(v.path(), p); }), refused(p)) << p;
  // Through a linked folder git itself refuses the path; nothing of the target is shown.
  std::string through_dir;
  auto err = error_of([&] { through_dir = get_file_diff(v.path(), v / "linkdir/b.md"); });
  EXPECT_TRUE(err == refused(v / "linkdir/b.md") || (err.empty() && through_dir.empty())) << err << through_dir;
  EXPECT_EQ(error_of([&] { get_file_history(v.path(), v / "../secret.md"); }), refused(v / "../secret.md"));
}

TEST(FileHistory, ListsTheTwentyNewestCommitsWithWholeFields) {
  GitVault v;
  for (int i = 1; i <= 22; ++i) v.commit_file("n.md", std::to_string(i) + "\n", "edit " + std::to_string(i));
  v.write("n.md", "last\n");
  v.git({"add", "n.md"});
  v.git({"-c", "user.name=Ann | Bob", "commit", "-q", "-m", "subject | with bar", "--date=2024-03-01T10:15:00+01:00"});
  v.commit_file("other.md", "o\n", "unrelated");
  auto h = get_file_history(v.path(), v / "n.md");
  ASSERT_EQ(h.size(), 20u);
  EXPECT_EQ(h[0].message, "subject | with bar");
  EXPECT_EQ(h[0].author, "Ann | Bob");
  EXPECT_EQ(h[0].date, 1709284500);
  EXPECT_EQ(h[0].hash.size(), 40u);
  EXPECT_EQ(h[0].hash.substr(0, h[0].short_hash.size()), h[0].short_hash);
  EXPECT_EQ(h[1].message, "edit 22");
  EXPECT_EQ(h[19].message, "edit 4");
  EXPECT_EQ(to_json(h[1]).dump().substr(0, 9), "{\"hash\":\"");
}

TEST(FileHistory, EmptyForARepositoryWithoutCommits) {
  GitVault v;
  v.write("a.md", "x\n");
  EXPECT_TRUE(get_file_history(v.path(), v / "a.md").empty());
  testing::FrenchDesktop french;
  EXPECT_TRUE(get_file_history(v.path(), v / "a.md").empty());
}

TEST(FileDiffAtCommit, ShowsTheCommitsChangeOrTheFileAsNewAtARootCommit) {
  GitVault v;
  auto root = v.commit_file("a.md", "one\ntwo\n", "root");
  auto second = v.commit_file("a.md", "one\n2\n", "second");
  auto third = v.commit_file("b.md", "b\n", "third");
  EXPECT_EQ(get_file_diff_at_commit(v.path(), v / "a.md", root),
            "diff --git a/a.md b/a.md\nnew file\n--- /dev/null\n+++ b/a.md\n@@ -0,0 +1,2 @@\n+one\n+two");
  EXPECT_NE(get_file_diff_at_commit(v.path(), v / "a.md", second).find("-two\n+2"), std::string::npos);
  // A commit that did not touch the note shows the note as it stood then.
  EXPECT_EQ(get_file_diff_at_commit(v.path(), v / "a.md", third),
            "diff --git a/a.md b/a.md\nnew file\n--- /dev/null\n+++ b/a.md\n@@ -0,0 +1,2 @@\n+one\n+2");
  EXPECT_EQ(get_file_diff_at_commit(v.path(), v / "b.md", root), "");
  // A hash that looks like an option is a revision git does not know.
  EXPECT_EQ(get_file_diff_at_commit(v.path(), v / "a.md", "--output=/tmp/velto-pwned"), "");
  EXPECT_FALSE(std::filesystem::exists("/tmp/velto-pwned"));
}

}  // namespace
}  // namespace velto::git::history
