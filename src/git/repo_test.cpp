/*
 * Runs the repository set-up functions against real git in throwaway vaults and checks what is
 * left on disk and in git's own answers. The tests cover a first init, an init over existing
 * settings, the refused folders, and the two helpers for the ignore rule and the author. Git
 * settings made with --global are written by running git in the vault's home folder, while the
 * values under test are read back with --local, so that an inherited value cannot pass for one the
 * code wrote.
 */
#include "git/repo.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/git_vault.h"
#include "testing/errors.h"

namespace velto::git {
namespace {
using testing::error_of;

using testing::GitVault;

TEST(InitGitRepo, CreatesRepositoryWithIgnoreFileLocalAuthorAndUnsignedFirstCommit) {
  GitVault v(false);
  v.write("note.md", "# Note\n");
  // Signing is switched on with a program that does not exist, so a first commit that tried to
  // sign would fail and init_git_repo would throw.
  GitVault::git_in(v.home(), {"config", "--global", "commit.gpgsign", "true"});
  GitVault::git_in(v.home(), {"config", "--global", "gpg.program", "/nonexistent/gpg"});
  init_git_repo(v.path());
  EXPECT_EQ(v.read(".gitignore"), std::string(kDefaultGitignore));
  // The comparison above uses the same constant on both sides and would follow any edit of it; the
  // fixed length catches a change in size.
  EXPECT_EQ(kDefaultGitignore.size(), 173u);
  EXPECT_EQ(v.git({"config", "--local", "user.name"}), "Velto\n");
  EXPECT_EQ(v.git({"config", "--local", "user.email"}), "vault@velto.app\n");
  EXPECT_EQ(v.git({"log", "--format=%s"}), "Initial vault setup\n");
  EXPECT_EQ(v.git({"ls-files"}), ".gitignore\nnote.md\n");
}

TEST(InitGitRepo, KeepsAnExistingIgnoreFileAndLocalAuthor) {
  GitVault v;
  // An empty file still counts as present: existence decides, not content, so it must stay empty
  // after the init.
  v.write(".gitignore", "");
  v.git({"config", "--local", "user.name", "Someone"});
  init_git_repo(v.path());
  EXPECT_EQ(v.read(".gitignore"), "");
  EXPECT_EQ(v.git({"config", "--local", "user.name"}), "Someone\n");
  EXPECT_EQ(v.git({"config", "--local", "user.email"}), "vault@velto.app\n");
}

TEST(InitGitRepo, RefusesMissingPathsFilesAndBroadFolders) {
  GitVault v(false);
  // The mixed capitals check that a broad folder is recognised whatever its letter case, while the
  // message repeats the path as given.
  auto docs = v.home() + "/DocuMents";
  std::filesystem::create_directories(docs);
  testing::write_file(v.home() + "/file.txt", "x");
  const std::string broad = "Choose a dedicated vault folder before initializing Git. '{}' looks like a broad personal "
                            "folder; create or select a subfolder such as '{}/Velto' instead.";
  auto broad_msg = [&](const std::string& p) { return fmt::format(fmt::runtime(broad), p, p); };
  EXPECT_EQ(error_of([&] { init_git_repo(v.home() + "/missing"); }),
            "Choose an existing vault folder before initializing Git");
  EXPECT_EQ(error_of([&] { init_git_repo(v.home() + "/file.txt"); }), "Choose a folder before initializing Git");
  EXPECT_EQ(error_of([&] { init_git_repo(docs); }), broad_msg(docs));
  // The home folder and the file-system root are refused even with vault markers in them.
  testing::write_file(v.home() + "/AGENTS.md", "x");
  EXPECT_EQ(error_of([&] { init_git_repo("~"); }), broad_msg(v.home()));
  EXPECT_EQ(error_of([&] { init_git_repo(v.home()); }), broad_msg(v.home()));
  // The first 60 characters end right after the quoted '/', so the suggested subfolder, which this
  // template would spell "//Velto", is not compared.
  EXPECT_EQ(error_of([&] { init_git_repo("/"); }).substr(0, 60), broad_msg("/").substr(0, 60));
  EXPECT_FALSE(std::filesystem::exists(v.home() + "/.git"));
  // A broad folder that already looks like a vault may be initialised.
  std::filesystem::create_directories(docs + "/views");
  testing::write_file(docs + "/views/a.yml", "x: 1\n");
  EXPECT_EQ(error_of([&] { init_git_repo(docs); }), "");
  EXPECT_TRUE(std::filesystem::is_directory(docs + "/.git"));
}

TEST(EnsureGitignoreRule, AddsARuleOnceOnItsOwnLine) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
  };
  const std::string rule = ".velto/missions/*/work-link.json";
  // In order: no file yet; a last line without a newline, which must be ended first so that "a"
  // and the rule do not merge; a normal file; the rule present with spaces and a carriage return
  // around it, which leaves the file byte for byte as it was; and the rule as the tail of a longer
  // line, which does not count as present.
  const Case cases[] = {
      {std::nullopt, rule + "\n"},
      {"a", "a\n" + rule + "\n"},
      {"a\n", "a\n" + rule + "\n"},
      {"  " + rule + "  \r\nb\n", "  " + rule + "  \r\nb\n"},
      {"x" + rule + "\n", "x" + rule + "\n" + rule + "\n"},
  };
  for (const auto& c : cases) {
    GitVault v;
    if (c.before) v.write(".gitignore", *c.before);
    ensure_gitignore_rule(v.path(), rule);
    EXPECT_EQ(v.read(".gitignore"), c.after) << (c.before ? *c.before : "(none)");
  }
}

TEST(EnsureAuthorConfig, SetsOnlyWhatIsMissingLocally) {
  GitVault v;
  v.git({"config", "--local", "user.name", "Ann"});
  // A global address does not count as set: the local one must still be written, since only the
  // repository's own configuration is looked at.
  GitVault::git_in(v.home(), {"config", "--global", "user.email", "global@example.org"});
  ensure_author_config(v.path());
  EXPECT_EQ(v.git({"config", "--local", "user.name"}), "Ann\n");
  EXPECT_EQ(v.git({"config", "--local", "user.email"}), "vault@velto.app\n");
}

}  // namespace
}  // namespace velto::git
