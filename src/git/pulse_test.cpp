#include "git/pulse.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/git_vault.h"
#include "testing/scoped_env.h"

namespace velto::git::pulse {
namespace {

using testing::GitVault;

TEST(VaultPulse, FeedsNoteCommitsNewestFirstWithTitlesCountsAndPages) {
  GitVault v;
  v.commit_file("Projects/weekly-review.md", "w\n", "first");
  v.write("a.md", "a\n");
  v.write("image.png", "p");
  v.git({"add", "-A"});
  v.git({"commit", "-q", "-m", "a | b | c", "--date=2024-03-01T10:15:00+01:00"});
  v.commit_file("only.txt", "t\n", "no notes");
  std::filesystem::remove(v / "a.md");
  v.write("Projects/weekly-review.md", "w2\n");
  v.write("new \"odd\" name.md", "n\n");
  v.git({"add", "-A"});
  v.git({"commit", "-q", "-m", "mixed"});

  auto feed = get_vault_pulse(v.path(), 20, 0);
  ASSERT_EQ(feed.size(), 3u);
  const auto& mixed = feed[0];
  EXPECT_EQ(mixed.message, "mixed");
  EXPECT_EQ(mixed.added, 1u);
  EXPECT_EQ(mixed.modified, 1u);
  EXPECT_EQ(mixed.deleted, 1u);
  ASSERT_EQ(mixed.files.size(), 3u);
  EXPECT_EQ(mixed.files[0].path, "Projects/weekly-review.md");
  EXPECT_EQ(mixed.files[0].title, "weekly review");
  EXPECT_EQ(mixed.files[0].status, "modified");
  EXPECT_EQ(mixed.files[1].path, "a.md");
  EXPECT_EQ(mixed.files[1].status, "deleted");
  EXPECT_EQ(mixed.files[2].path, "new \"odd\" name.md");  // never quoted
  EXPECT_EQ(mixed.files[2].title, "new \"odd\" name");
  // A subject with "|" stays whole and the date still parses.
  EXPECT_EQ(feed[1].message, "a | b | c");
  EXPECT_EQ(feed[1].date, 1709284500);
  ASSERT_EQ(feed[1].files.size(), 1u);
  EXPECT_EQ(feed[1].files[0].status, "added");
  EXPECT_EQ(feed[2].message, "first");
  EXPECT_EQ(feed[0].github_url, std::nullopt);

  auto page = get_vault_pulse(v.path(), 1, 1);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].message, "a | b | c");
  auto j = to_json(feed[1]);
  EXPECT_EQ(j.dump().substr(0, 9), "{\"hash\":\"");
  EXPECT_TRUE(j["githubUrl"].is_null());
}

TEST(VaultPulse, EmptyWithoutCommitsAndAnErrorWithoutARepository) {
  GitVault v;
  EXPECT_TRUE(get_vault_pulse(v.path(), 20, 0).empty());
  EXPECT_EQ(get_last_commit_info(v.path()), std::nullopt);
  {
    // Git's "no commits yet" is recognised whatever the desktop's language.
    testing::FrenchDesktop french;
    EXPECT_TRUE(get_vault_pulse(v.path(), 20, 0).empty());
    EXPECT_EQ(get_last_commit_info(v.path()), std::nullopt);
  }
  GitVault plain(false);
  try {
    get_vault_pulse(plain.path(), 20, 0);
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Not a git repository");
  }
  try {
    get_last_commit_info(plain.path());
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("git log failed: ", 0), 0u);
  }
}

TEST(VaultPulse, LinksCommitsToTheGithubPageOfOrigin) {
  GitVault v;
  auto hash = v.commit_file("a.md", "a\n", "first");
  v.git({"remote", "add", "origin", "git@github.com:team/notes.git"});
  auto feed = get_vault_pulse(v.path(), 20, 0);
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0].github_url, "https://github.com/team/notes/commit/" + hash);
  auto last = get_last_commit_info(v.path());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->short_hash, hash.substr(0, last->short_hash.size()));
  EXPECT_EQ(last->commit_url, "https://github.com/team/notes/commit/" + hash);
}

TEST(GithubBaseUrl, RecognisesTheRemoteForms) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"git@github.com:team/notes.git", "https://github.com/team/notes"},
      {"https://github.com/team/notes.git", "https://github.com/team/notes"},
      {"http://github.com/team/notes", "https://github.com/team/notes"},
      {"ssh://git@github.com/team/notes.git", "https://github.com/team/notes"},
      {"https://user:secret@github.com/team/notes.git", "https://github.com/team/notes"},
      {"https://github.com/notes.git", std::nullopt},
      {"https://gitlab.com/team/notes.git", std::nullopt},
      {"git@example.org:team/notes.git", std::nullopt},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(github_base_url_from_remote(url, "github.com"), want) << url;
}

TEST(PulseTitle, DropsFolderAndExtensionAndTurnsHyphensIntoSpaces) {
  EXPECT_EQ(title_from_path("Projects/weekly-review.md"), "weekly review");
  EXPECT_EQ(title_from_path(".md"), "");
  EXPECT_EQ(title_from_path("a-b/c.txt"), "a b/c.txt");
}

}  // namespace
}  // namespace velto::git::pulse
