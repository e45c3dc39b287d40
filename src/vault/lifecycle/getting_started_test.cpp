/*
 * Exercises the starter vault code against real folders in a temporary home and, for cloning, a
 * loopback HTTPS git server. The cases go from path rules, through targets and addresses refused
 * before cloning, to whole runs whose result is read back with git and from the files. The
 * repository address reaches the code through the environment variable, set in a narrow scope so
 * that each run gets its own.
 */
#include "vault/lifecycle/getting_started.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/process.h"
#include "testing/git_http_server.h"
#include "testing/temp_home.h"
#include "testing/errors.h"
#include "testing/scoped_env.h"
#include "vault/lifecycle/config_seed.h"

namespace velto::vault::getting_started {
namespace {
using testing::error_of;
namespace stdfs = std::filesystem;
namespace cs = velto::vault::config_seed;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TempHome;
using testing::read_file;
using testing::write_file;

std::string git(const std::string& dir, std::vector<std::string> args) {
  process::Spec s;
  s.program = "git";
  // Identity and signing are given on the command line, so commits work whatever identity or
  // signing settings the machine has.
  s.args = {"-c", "user.name=T", "-c", "user.email=t@example.com", "-c", "commit.gpgsign=false"};
  s.args.insert(s.args.end(), args.begin(), args.end());
  s.cwd = dir;
  auto r = process::run(s);
  EXPECT_TRUE(r.success()) << r.err;
  return r.out;
}

TEST(StarterVault, DefaultPathAndVaultExists) {
  TempHome home;
  EXPECT_EQ(default_vault_path(), home / "Documents/Getting Started");
  // The user-dirs file moves the Documents folder, and the default path follows at the next call,
  // so `def` has to be taken after this write.
  write_file(home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(default_vault_path(), home / "Dokumente/Getting Started");
  auto def = default_vault_path();

  EXPECT_FALSE(vault_exists(def));  // absent
  write_file(def + "/type.md", "x");
  write_file(def + "/note.md", "x");
  EXPECT_FALSE(vault_exists(def));  // markers incomplete
  // Repeated separators and "." drop out of the comparison, so this is still the default path and
  // the marker rule applies.
  EXPECT_FALSE(vault_exists(def + "//./"));
  write_file(def + "/views/active-projects.yml", "x");
  EXPECT_TRUE(vault_exists(def));
  EXPECT_TRUE(vault_exists(def + "//./"));

  // Without this marker the plain spelling would be refused; the ".." spelling has different
  // components and passes as an ordinary folder.
  stdfs::remove(def + "/views/active-projects.yml");
  EXPECT_TRUE(vault_exists(home / "Dokumente/../Dokumente/Getting Started"));  // another spelling
  TempDir other;
  EXPECT_TRUE(vault_exists(other.path()));
  write_file(other / "file", "");
  EXPECT_FALSE(vault_exists(other / "file"));
}

TEST(StarterVault, RefusesBadTargetsAndAddresses) {
  TempHome home;
  EXPECT_EQ(error_of([] { create_getting_started_vault("   "); }), "Target path is required");
  {
    // Set but empty still counts as set: the built-in address is not used, and the clone step
    // refuses the blank one.
    ScopedEnv env("VELTO_GETTING_STARTED_REPO_URL", "");
    EXPECT_EQ(error_of([&] { create_getting_started_vault(home / "S"); }), "Enter a repository URL before continuing.");
  }
  for (auto bad : {"http://127.0.0.1/x.git", "file:///tmp/x.git", "/tmp/x.git"}) {
    ScopedEnv env("VELTO_GETTING_STARTED_REPO_URL", bad);
    EXPECT_EQ(error_of([&] { create_getting_started_vault(home / "S"); }),
              "Repository URL must use https://, ssh://, or git@host:path syntax.")
        << bad;
  }
  EXPECT_FALSE(stdfs::exists(home / "S"));
  write_file(home / "Full/keep.md", "mine");
  // This address has an accepted form, so the expected message shows that the full destination is
  // refused before the server is contacted.
  ScopedEnv env("VELTO_GETTING_STARTED_REPO_URL", "https://127.0.0.1:1/x.git");
  EXPECT_EQ(error_of([&] { create_getting_started_vault(home / "Full"); }),
            "Destination '" + (home / "Full") + "' already exists and is not empty");
  EXPECT_EQ(read_file(home / "Full/keep.md"), "mine");
}

// A starter repository served over loopback HTTPS: cloned, detached, prepared, committed.
TEST(StarterVault, ClonesPreparesAndCommits) {
  TempHome home;
  TempDir repos;
  // The starter content: a custom AGENTS.md the refresh rule keeps, one type note.
  std::string work = repos / "work";
  write_file(work + "/AGENTS.md", "# Our own rules\n");
  // This type note is already there and has to survive; CLAUDE.md and mission.md are absent and
  // have to be added, which gives the run something to commit.
  write_file(work + "/type.md", "custom type\n");
  write_file(work + "/welcome.md", "# Welcome\n");
  git(work, {"init", "-q", "-b", "main"});
  git(work, {"add", "."});
  git(work, {"commit", "-q", "-m", "starter"});
  // A second repository that already holds exactly what preparation writes.
  std::string ready = repos / "ready";
  write_file(ready + "/AGENTS.md", cs::managed_agents_text());
  write_file(ready + "/CLAUDE.md", cs::claude_shim_text());
  write_file(ready + "/type.md", cs::type_note_text());
  write_file(ready + "/note.md", cs::note_note_text());
  write_file(ready + "/mission.md", cs::mission_note_text());
  write_file(ready + "/recommendation.md", cs::recommendation_note_text());
  git(ready, {"init", "-q", "-b", "main"});
  git(ready, {"add", "."});
  git(ready, {"commit", "-q", "-m", "ready"});

  testing::GitHttpServer server;
  git(repos.path(), {"clone", "-q", "--bare", work, server.root() + "/starter.git"});
  git(repos.path(), {"clone", "-q", "--bare", ready, server.root() + "/ready.git"});
  // Points git at the certificate authority of the test server; the HTTPS clones below would
  // otherwise fail verification.
  ScopedEnv ca("GIT_SSL_CAINFO", server.ca_file());
  {
    ScopedEnv url("VELTO_GETTING_STARTED_REPO_URL", server.url("starter"));
    // The ".." in the target shows that the returned path is the canonical one, not the text
    // passed in.
    auto vault = create_getting_started_vault(home / "Docs/../Starter");
    EXPECT_EQ(vault, stdfs::canonical(home / "Starter").string());
    EXPECT_EQ(git(vault, {"remote"}), "");
    EXPECT_EQ(read_file(vault + "/AGENTS.md"), "# Our own rules\n");
    EXPECT_EQ(read_file(vault + "/type.md"), "custom type\n");
    EXPECT_EQ(read_file(vault + "/CLAUDE.md"), cs::claude_shim_text());
    EXPECT_EQ(read_file(vault + "/mission.md"), cs::mission_note_text());
    EXPECT_EQ(git(vault, {"log", "-1", "--format=%s"}), "Initialize Velto config files\n");
    EXPECT_EQ(git(vault, {"status", "--porcelain"}), "");
  }
  {
    ScopedEnv url("VELTO_GETTING_STARTED_REPO_URL", server.url("ready"));
    auto vault = create_getting_started_vault(home / "Ready");
    EXPECT_EQ(git(vault, {"log", "-1", "--format=%s"}), "ready\n");  // nothing to commit
  }
  {  // A failed clone leaves nothing behind.
    ScopedEnv url("VELTO_GETTING_STARTED_REPO_URL", server.url("absent"));
    auto msg = error_of([&] { create_getting_started_vault(home / "Absent"); });
    // Searching backwards from position 0 makes this a prefix test; the wording after the prefix
    // may vary.
    EXPECT_EQ(msg.rfind("git clone failed: ", 0), 0u) << msg;
    EXPECT_FALSE(stdfs::exists(home / "Absent"));
  }
}

}  // namespace
}  // namespace velto::vault::getting_started
