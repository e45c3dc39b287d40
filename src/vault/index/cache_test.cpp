#include "vault/index/cache.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include "core/fs.h"
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/log.h"
#include "testing/temp_home.h"
#include "testing/vault_fixture.h"

namespace velto::vault::cache {
namespace {
using json::Json;
using testing::TempHome;

const bool kFastLoginShell = (::setenv("SHELL", "/bin/sh", 1), true);

std::vector<std::string> titles(const std::vector<VaultEntry>& es) {
  std::vector<std::string> out;
  for (auto& e : es) out.push_back(e.filename + "=" + e.title);
  std::sort(out.begin(), out.end());
  return out;
}

// ~/V with a.md ("# A") and b.md ("# B") in one commit.
std::string two_note_repository(const TempHome& home) {
  const std::string v = home / "V";
  testing::write_file(v + "/a.md", "# A");
  testing::write_file(v + "/b.md", "# B");
  testing::git_in(v, {"init", "-q"});
  testing::commit_all(v, "1", "2024-01-01T00:00:00Z");
  return v;
}

VaultCache stored(const std::string& v) {
  return cache_from_json(json::parse(testing::read_file(*cache_path(v))));
}

TEST(ScanCache, NamesAndFolder) {
  TempHome home;
  ::unsetenv("VELTO_CACHE_DIR");
  EXPECT_EQ(*cache_path("/a/vault"), home / fmt::format(".velto/cache/{:016x}.json", vault_hash("/a/vault")));
  EXPECT_NE(*cache_path("/a/vault"), *cache_path("/a/vault/"));
  EXPECT_EQ(cache_path("/a/vault")->size() - (home / ".velto/cache/").size(), 16u + 5u);
  ::setenv("VELTO_CACHE_DIR", "/tmp/c", 1);
  EXPECT_EQ(fs::parent(*cache_path("/a/vault")), "/tmp/c");
  ::unsetenv("VELTO_CACHE_DIR");
  // Known SipHash-1-3 values (zero keys) pin the file-name rule.
  EXPECT_EQ(siphash13(""), 0xd1fba762150c532cULL);
  EXPECT_EQ(cache_fingerprint("ab").first, 2u);
  EXPECT_NE(cache_fingerprint("ab"), cache_fingerprint("ba"));
}

TEST(ScanCache, FollowsEditsDeletionsUntrackedFilesAndCommits) {
  TempHome home;
  const std::string v = home / "V";
  testing::write_file(v + "/a.md", "# A");
  testing::write_file(v + "/b.md", "# B");
  testing::write_file(v + "/q\"uote\\.md", "# Q");
  // Not a repository yet: listed, nothing cached.
  EXPECT_EQ(scan_vault_cached(v).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(*cache_path(v)));
  testing::git_in(v, {"init", "-q"});
  testing::commit_all(v, "1", "2024-01-01T00:00:00Z");
  EXPECT_EQ(titles(scan_vault_cached(v)), (std::vector<std::string>{"a.md=A", "b.md=B", "q\"uote\\.md=Q"}));
  auto first = stored(v);
  EXPECT_EQ(first.version, 13u);
  EXPECT_EQ(first.vault_path, v);

  // Uncommitted edit, deletion, new untracked file and an edit to a quoted name.
  testing::write_file(v + "/a.md", "# A2");
  std::filesystem::remove(v + "/b.md");
  testing::write_file(v + "/c.md", "# C");
  testing::write_file(v + "/q\"uote\\.md", "# Q2");
  EXPECT_EQ(titles(scan_vault_cached(v)), (std::vector<std::string>{"a.md=A2", "c.md=C", "q\"uote\\.md=Q2"}));
  EXPECT_EQ(stored(v).commit_hash, first.commit_hash);

  // A new commit: the diff between commits is applied, the file stored under the new commit.
  testing::commit_all(v, "2", "2024-02-01T00:00:00Z");
  testing::git_in(v, {"mv", "c.md", "d.md"});
  testing::commit_all(v, "3", "2024-03-01T00:00:00Z");
  auto after = scan_vault_cached(v);
  EXPECT_EQ(titles(after), (std::vector<std::string>{"a.md=A2", "d.md=C", "q\"uote\\.md=Q2"}));
  EXPECT_NE(stored(v).commit_hash, first.commit_hash);
  for (auto& e : after)
    if (e.filename == "d.md") {
      EXPECT_EQ(e.created_at, 1709251200u);  // its git history starts at commit 3
    }

  // An unchanged listing does not rewrite the file.
  auto before = std::filesystem::last_write_time(*cache_path(v));
  scan_vault_cached(v);
  EXPECT_EQ(std::filesystem::last_write_time(*cache_path(v)), before);
}

// An unchanged listing is the stored file's own text; anything git or the file system
// shows changed is listed from entries, and the file stored again is used next time.
TEST(ScanCache, UnchangedListingIsTheStoredFileItself) {
  TempHome home;
  const std::string v = two_note_repository(home);
  auto as_text = [](const std::vector<VaultEntry>& es) {
    std::string out = "[";
    for (std::size_t i = 0; i < es.size(); ++i) {
      if (i) out += ',';
      append_json(out, es[i]);
    }
    return out + "]";
  };
  auto texts = [&](const Listing& l) {
    return l.stored ? std::string(l.stored->entries_json) : as_text(l.entries);
  };
  const auto full = scan_vault_cached(v);
  auto warm = list_vault_cached(v);
  ASSERT_TRUE(warm.stored);
  EXPECT_EQ(texts(warm), as_text(full));
  EXPECT_EQ(warm.stored->paths, (std::vector<std::string>{full[0].path, full[1].path}));

  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> titles;
  };
  const std::vector<Step> steps = {
      {"an untracked note", [&] { testing::write_file(v + "/c.md", "# C"); }, {"a.md=A", "b.md=B", "c.md=C"}},
      // Gone without git noticing (it was never tracked): only the file check sees it.
      {"the untracked note deleted", [&] { std::filesystem::remove(v + "/c.md"); }, {"a.md=A", "b.md=B"}},
      {"an edit", [&] { testing::write_file(v + "/a.md", "# A2"); }, {"a.md=A2", "b.md=B"}},
      {"the cache file in another form",
       [&] { testing::write_file(*cache_path(v), Json::parse(testing::read_file(*cache_path(v))).dump(2)); },
       {"a.md=A2", "b.md=B"}},
  };
  for (const auto& step : steps) {
    step.change();
    auto changed = list_vault_cached(v);
    EXPECT_FALSE(changed.stored) << step.what;
    EXPECT_EQ(titles(changed.entries), step.titles) << step.what;
    auto again = list_vault_cached(v);
    ASSERT_TRUE(again.stored) << step.what;
    EXPECT_EQ(texts(again), as_text(changed.entries)) << step.what;
  }
}

TEST(ScanCache, GitDatesKeptBesideTheCacheFollowNewCommitsAndSurviveDamage) {
  TempHome home;
  const std::string v = two_note_repository(home);
  const std::string file = cache_path(v)->substr(0, cache_path(v)->size() - 5) + ".dates";
  scan_vault_cached(v);
  // The first listing of a vault stores its dates too, though the cache folder was not there.
  ASSERT_TRUE(std::filesystem::exists(file));
  testing::write_file(v + "/a.md", "# A2");
  testing::write_file(v + "/c.md", "# C");
  testing::commit_all(v, "2", "2024-02-01T00:00:00Z");
  auto dates = [&] {
    std::map<std::string, std::uint64_t> created;
    for (auto& e : scan_vault_cached(v)) created[e.filename] = e.created_at.value_or(0);
    return created;
  };
  const std::map<std::string, std::uint64_t> want = {{"a.md", 1704067200u}, {"b.md", 1704067200u}, {"c.md", 1706745600u}};
  EXPECT_EQ(dates(), want);  // the stored dates merged with the new commit's history
  // A damaged dates file is rebuilt from the whole history.
  testing::write_file(file, "velto-git-dates 1\nnot a commit\n12 x");
  std::filesystem::remove(*cache_path(v));
  EXPECT_EQ(dates(), want);
}

TEST(ScanCache, VaultBelowTheRepositoryTopFolder) {
  TempHome home;
  const std::string repo = home / "R", v = repo + "/notes";
  testing::write_file(repo + "/outside.md", "# Outside");
  testing::write_file(v + "/a.md", "# A");
  testing::write_file(v + "/b.md", "# B");
  testing::git_in(repo, {"init", "-q"});
  testing::commit_all(repo, "1", "2024-01-01T00:00:00Z");
  auto first = scan_vault_cached(v);
  EXPECT_EQ(titles(first), (std::vector<std::string>{"a.md=A", "b.md=B"}));
  for (auto& e : first) EXPECT_EQ(e.created_at, 1704067200u) << e.filename;  // dates from git history
  // Uncommitted edits inside and outside the vault; then a commit changing another note.
  testing::write_file(v + "/a.md", "# A2");
  testing::write_file(repo + "/outside.md", "# Outside2");
  EXPECT_EQ(titles(scan_vault_cached(v)), (std::vector<std::string>{"a.md=A2", "b.md=B"}));
  testing::write_file(v + "/b.md", "# B2");
  testing::commit_all(repo, "2", "2024-02-01T00:00:00Z");
  EXPECT_EQ(titles(scan_vault_cached(v)), (std::vector<std::string>{"a.md=A2", "b.md=B2"}));
  EXPECT_EQ(stored(v).entries.size(), 2u);
}

TEST(ScanCache, OnlyParsesWhatChangedAndKeepsCaseDistinctNames) {
  TempHome home;
  const std::string v = home / "V";
  testing::write_file(v + "/a.md", "# A");
  testing::write_file(v + "/A.md", "# Upper");
  testing::git_in(v, {"init", "-q"});
  testing::commit_all(v, "1", "2024-01-01T00:00:00Z");
  EXPECT_EQ(scan_vault_cached(v).size(), 2u);
  // Edit the cached title of a.md behind git's back (same commit, no change git sees):
  // the cached entry stays, proving it was not parsed again.
  auto c = stored(v);
  for (auto& e : c.entries)
    if (e.filename == "a.md") e.title = "cached";
  testing::write_file(*cache_path(v), cache_to_bytes(c));
  testing::write_file(v + "/A.md", "# Upper2");
  EXPECT_EQ(titles(scan_vault_cached(v)), (std::vector<std::string>{"A.md=Upper2", "a.md=cached"}));
}

TEST(ScanCache, DamagedOldOrForeignCachesAreReplaced) {
  TempHome home;
  const std::string v = home / "V";
  testing::write_file(v + "/a.md", "# A");
  testing::git_in(v, {"init", "-q"});
  testing::commit_all(v, "1", "2024-01-01T00:00:00Z");
  for (const char* bad : {"{", R"({"commit_hash":"x","entries":[]})", R"({"version":13,"vault_path":"/other","commit_hash":"x","entries":[]})"}) {
    testing::write_file(*cache_path(v), bad);
    EXPECT_EQ(scan_vault_cached(v).size(), 1u) << bad;
    EXPECT_EQ(stored(v).version, 13u) << bad;
    EXPECT_EQ(stored(v).entries.size(), 1u) << bad;
  }
  // A diff that git cannot answer (a commit that no longer exists) means a full scan.
  auto c = stored(v);
  c.commit_hash = "0000000000000000000000000000000000000000";
  c.entries.clear();
  testing::write_file(*cache_path(v), cache_to_bytes(c));
  EXPECT_EQ(scan_vault_cached(v).size(), 1u);
}

TEST(ScanCache, OldInVaultCacheIsAdoptedOnlyForPathsInsideTheVault) {
  TempHome home;
  const std::string v = home / "V";
  testing::write_file(v + "/a.md", "# A");
  testing::git_in(v, {"init", "-q"});
  testing::commit_all(v, "1", "2024-01-01T00:00:00Z");
  auto head = testing::read_file(v + "/.git/HEAD");
  VaultCache old{13, v, "x", {}};
  VaultEntry inside;
  inside.path = v + "/a.md";
  inside.filename = "a.md";
  inside.title = "old";
  VaultEntry outside = inside;
  outside.path = "/etc/passwd";
  old.entries = {inside, outside};
  testing::write_file(v + "/.velto-cache.json", cache_to_bytes(old));
  scan_vault_cached(v);
  EXPECT_FALSE(std::filesystem::exists(v + "/.velto-cache.json"));
  for (auto& e : stored(v).entries) EXPECT_NE(e.path, "/etc/passwd");
}

TEST(ScanCache, WriteLockAndFreshnessRules) {
  TempHome home;
  const std::string v = home / "V";
  testing::write_file(v + "/a.md", "# A");
  testing::git_in(v, {"init", "-q"});
  testing::commit_all(v, "1", "2024-01-01T00:00:00Z");
  const std::string lock = fs::parent(*cache_path(v)) + fmt::format("/{:016x}.lock", vault_hash(v));
  fs::create_dirs(fs::parent(lock));
  std::error_code ec;
  {
    auto held = fs::FileLock::acquire(lock, fs::FileLock::Wait::No, ec);  // another writer
    ASSERT_TRUE(held);
    EXPECT_EQ(scan_vault_cached(v).size(), 1u);  // answered, not stored
    EXPECT_FALSE(std::filesystem::exists(*cache_path(v)));
  }
  // A lock file nobody holds (left by a writer that crashed) does not stop the next one.
  scan_vault_cached(v);
  EXPECT_TRUE(std::filesystem::exists(*cache_path(v)));
}

TEST(ScanCache, TwoProcessesRefreshingAtOnceLeaveAValidCache) {
  TempHome home;
  const std::string v = home / "V";
  for (int i = 0; i < 300; ++i) testing::write_file(v + "/n" + std::to_string(i) + ".md", "# N" + std::to_string(i));
  testing::git_in(v, {"init", "-q"});
  testing::commit_all(v, "1", "2024-01-01T00:00:00Z");
  for (int round = 0; round < 5; ++round) {
    testing::write_file(v + "/n0.md", "# round " + std::to_string(round));
    std::vector<pid_t> kids;
    for (int k = 0; k < 2; ++k) {
      pid_t pid = ::fork();
      if (pid == 0) {
        auto r = testing::run_cli(VELTO_CLI, "reload_vault", "{\"path\":\"" + v + "\"}");
        ::_exit(r.code);
      }
      kids.push_back(pid);
    }
    for (auto pid : kids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    if (std::filesystem::exists(*cache_path(v))) {
      auto c = stored(v);
      EXPECT_EQ(c.entries.size(), 300u);
    }
  }
  EXPECT_EQ(scan_vault_cached(v).size(), 300u);
  EXPECT_EQ(stored(v).entries.size(), 300u);
}

}  // namespace
}  // namespace velto::vault::cache
