/*
 * Runs git_commit on repositories set up for each case and reads the outcome back through git
 * itself, then checks is_signing_failure on sample messages.
 */
#include "git/commit.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/git_vault.h"
#include "testing/scoped_env.h"

namespace velto::git::commit {
namespace {

using testing::GitVault;

TEST(GitCommit, CommitsEverythingWithTheLocalDefaultAuthor) {
  GitVault v;
  v.write("a.md", "one\n");
  v.write("sub/b.md", "two\n");
  auto out = git_commit(v.path(), "First notes");
  EXPECT_NE(out.find("First notes"), std::string::npos);
  EXPECT_EQ(v.git({"log", "--format=%an|%s"}), "Velto|First notes\n");
  // An empty status shows that the note in the subfolder was committed too.
  EXPECT_EQ(v.git({"status", "--porcelain"}), "");
}

TEST(GitCommit, LeavesOutWhatAnInterruptedSaveLeft) {
  GitVault v;
  v.write("a.md", "one\n");
  v.write("sub/.b.md.0123abcd.tmp", "half of a save\n");
  git_commit(v.path(), "Notes");
  EXPECT_EQ(v.git({"ls-files"}), "a.md\n");
  // The leftover is absent from the status as well, so it is ignored and not merely left unstaged.
  EXPECT_EQ(v.git({"status", "--porcelain"}), "");
}

TEST(GitCommit, RetriesOnceUnsignedWhenSigningFails) {
  // The locale is set before the vault is created, and both are torn down at the end of each
  // round.
  for (bool french : {false, true}) {
    std::optional<testing::FrenchDesktop> desktop;
    if (french) desktop.emplace();  // git's failure words are read the same under a French desktop
    GitVault v;
    v.git({"config", "commit.gpgsign", "true"});
    // A program that does not exist makes the first, signed attempt fail on any machine.
    v.git({"config", "gpg.program", "/nonexistent/gpg"});
    v.write("a.md", "x\n");
    git_commit(v.path(), "Signed wish");
    // Exactly one subject line: the failed attempt left no commit behind.
    EXPECT_EQ(v.git({"log", "--format=%s"}), "Signed wish\n") << french;
    // The user's signing setting stays as it was.
    EXPECT_EQ(v.git({"config", "--local", "commit.gpgsign"}), "true\n");
  }
}

TEST(GitCommit, ReportsGitsOwnReasonWhenNothingCanBeCommitted) {
  GitVault v;
  v.commit_file("a.md", "x\n", "base");
  try {
    // The tree is unchanged since "base", so git stops for that reason, which it prints on
    // standard output; this covers the fallback in detail_of.
    git_commit(v.path(), "   ");
    FAIL() << "expected an error";
  } catch (const CommandError& e) {
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("git commit failed: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("nothing to commit"), std::string::npos) << e.what();
  }
}

TEST(GitCommit, SigningFailureIsRecognisedFromGitsWords) {
  const std::pair<const char*, bool> cases[] = {
      {"error: cannot run gpg: No such file or directory", true},
      {"error: GPG failed to sign the data\nfatal: failed to write commit object", true},
      {"error: gpg.ssh.defaultKeyCommand failed", true},
      {"fatal: failed to write commit object (sign)", true},
      {"fatal: failed to write commit object", false},
      {"nothing to commit, working tree clean", false},
  };
  for (auto [detail, signing] : cases) EXPECT_EQ(is_signing_failure(detail), signing) << detail;
}

}  // namespace
}  // namespace velto::git::commit
