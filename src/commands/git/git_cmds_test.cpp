// The git commands through the real dispatcher: the active-vault guard, the argument
// forms, and one run of velto-cli on a fixture repository.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/process.h"
#include "lib/dispatcher.h"
#include "testing/git_vault.h"

namespace velto::commands::git {
namespace {

using json::Json;
using testing::GitVault;

// Drives commands by name through a dispatcher built on the fixture's own state. `app` has to stay
// declared before `d`, which is constructed from it.
class GitCommands : public ::testing::Test {
 protected:
  lib::Answer call(const std::string& name, Json args) { return d.call({name, std::move(args)}); }
  std::string error(const std::string& name, Json args) {
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. An
    // unexpected success returns "", so the caller's text comparison fails too instead of throwing
    // on a value that is not a string.
    auto a = call(name, std::move(args));
    EXPECT_FALSE(a.ok) << name << " " << a.value.dump();
    return a.ok ? "" : a.value.get<std::string>();
  }
  // The value is returned even after a failure, so the caller's own comparison then shows the
  // error text.
  Json ok(const std::string& name, Json args) {
    auto a = call(name, std::move(args));
    EXPECT_TRUE(a.ok) << name << " " << a.value.dump();
    return a.value;
  }

  GitVault v;
  lib::AppState app;
  lib::Dispatcher d{app};
};

TEST_F(GitCommands, VaultScopedCommandsAcceptOnlyTheActiveVault) {
  v.commit_file("a.md", "a\n", "base");
  GitVault other;  // registers itself as the active vault
  GitVault::make_active(other.path());
  const std::string refusal = "Vault path must match the active vault";
  // Each call is complete and names a real repository with a commit; the one thing wrong is that
  // another vault is active, so the refusal can only come from the guard.
  const std::pair<const char*, Json> calls[] = {
      {"git_commit", {{"vaultPath", v.path()}, {"message", "m"}}},
      {"get_vault_pulse", {{"vaultPath", v.path()}}},
      {"get_modified_files", {{"vaultPath", v.path()}}},
      {"git_discard_file", {{"vaultPath", v.path()}, {"relativePath", "a.md"}}},
      {"get_file_history", {{"vaultPath", v.path()}, {"path", v / "a.md"}}},
      {"git_remote_status", {{"vaultPath", v.path()}}},
      {"git_pull", {{"vaultPath", v.path()}}},
      {"git_push", {{"vaultPath", v.path()}}},
      {"git_add_remote", {{"request", {{"vaultPath", v.path()}, {"remoteUrl", "https://example.org/x.git"}}}}},
      {"get_conflict_files", {{"vaultPath", v.path()}}},
      {"git_commit_conflict_resolution", {{"vaultPath", v.path()}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(error(name, args), refusal) << name;
  // These two commands turn the refusal into an ordinary answer, so they are checked apart from
  // the table.
  EXPECT_EQ(ok("is_git_repo", {{"vaultPath", v.path()}}), false);
  EXPECT_EQ(ok("get_conflict_mode", {{"vaultPath", v.path()}}), "none");
  // The log still holds just the base commit, so the refused git_commit changed nothing.
  EXPECT_EQ(v.git({"log", "--format=%s"}), "base\n");
  // The active vault gives true, which shows that the false above came from the guard and not from
  // a missing repository.
  EXPECT_EQ(ok("is_git_repo", {{"vaultPath", other.path()}}), true);
}

TEST_F(GitCommands, TildePathsAndCommandResults) {
  auto rel_vault = "~/vault";
  EXPECT_EQ(ok("init_git_repo", {{"vaultPath", rel_vault}}), nullptr);
  GitVault::make_active(rel_vault);
  v.write("n.md", "n\n");
  auto files = ok("get_modified_files", {{"vaultPath", rel_vault}});
  ASSERT_EQ(files.size(), 1u);
  // The answer holds the full path although the vault was given with a tilde; the comparison
  // relies on `~/vault` being the folder of `v`.
  EXPECT_EQ(files[0]["path"], v / "n.md");
  EXPECT_NE(ok("git_commit", {{"vaultPath", rel_vault}, {"message", "add n"}}).get<std::string>().find("add n"),
            std::string::npos);
  auto pulse = ok("get_vault_pulse", {{"vaultPath", rel_vault}, {"limit", 1}});
  ASSERT_EQ(pulse.size(), 1u);
  EXPECT_EQ(pulse[0]["message"], "add n");
  auto history = ok("get_file_history", {{"vaultPath", rel_vault}, {"path", "~/vault/n.md"}});
  ASSERT_EQ(history.size(), 1u);
  // The hash comes from the history answer, so the two commands must agree on its form; the size
  // assertion before it keeps `history[0]` in range.
  auto diff = ok("get_file_diff_at_commit",
                 {{"vaultPath", rel_vault}, {"path", "~/vault/n.md"}, {"commitHash", history[0]["hash"]}});
  // `-0,0 +1` is the hunk of a newly added file: no old lines and one new line.
  EXPECT_NE(diff.get<std::string>().find("+++ b/n.md\n@@ -0,0 +1 @@\n+n\n"), std::string::npos) << diff;
  EXPECT_EQ(ok("get_last_commit_info", {{"vaultPath", rel_vault}})["commitUrl"], nullptr);
  EXPECT_EQ(ok("git_remote_status", {{"vaultPath", rel_vault}})["hasRemote"], false);
  // The array form of the request. A blank URL is a successful answer carrying a message, whereas
  // the missing field below fails while the record is decoded.
  EXPECT_EQ(ok("git_add_remote", {{"request", Json::array({rel_vault, ""})}})["message"],
            "Enter a repository URL before connecting a remote.");
  EXPECT_EQ(error("git_add_remote", {{"request", {{"vaultPath", rel_vault}}}}),
            "invalid args `request` for command `git_add_remote`: missing field `remoteUrl`");
  // "." names the vault folder itself, so accepting it would discard far more than one file.
  EXPECT_EQ(error("git_discard_file", {{"vaultPath", rel_vault}, {"relativePath", "."}}),
            "File path must name a single file in the vault");
  EXPECT_EQ(error("clone_git_repo", {{"url", "file:///etc"}, {"localPath", "~/c"}}),
            "Repository URL must use https://, ssh://, or git@host:path syntax.");
}

TEST_F(GitCommands, CliPrintsThePulseOfAFixtureRepository) {
  v.commit_file("Projects/weekly-review.md", "w\n", "Weekly review");
  process::Spec spec;
  spec.program = VELTO_CLI;
  // The command line takes the command name and then its arguments as one JSON text. The child
  // process applies the same guard, so the active vault must be visible outside this process.
  spec.args = {"get_vault_pulse", Json{{"vaultPath", v.path()}}.dump()};
  auto r = process::run(spec);
  ASSERT_TRUE(r.success()) << r.err;
  auto feed = json::parse(r.out);
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0]["message"], "Weekly review");
  // The title is derived from the file name: `weekly-review.md` loses its extension and the hyphen
  // becomes a space.
  EXPECT_EQ(feed[0]["files"][0]["title"], "weekly review");
}

}  // namespace
}  // namespace velto::commands::git
