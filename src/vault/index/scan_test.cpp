#include "vault/index/scan.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "core/json.h"
#include "testing/git_vault.h"
#include "testing/temp_home.h"
#include "testing/vault_fixture.h"
#include "vault/edit/rename_transaction.h"
#include "vault/index/cache.h"

namespace velto::vault {
namespace {
using json::Json;
using testing::TempDir;
using testing::TempHome;

// The login shell's profile can take seconds to load here; tests find git through sh.
const bool kFastLoginShell = (::setenv("SHELL", "/bin/sh", 1), true);

// The fixture vault as a repository with fixed dates: every file's own time is 2020, the
// notes' history is 2024, so every date in the listing is fixed.
void make_fixture_repo(const std::string& v) {
  testing::copy_fixture("vault-basic", v);
  testing::git_in(v, {"init", "-q"});
  testing::commit_all(v, "first", "2024-01-01T10:00:00Z");
  testing::write_file(v + "/Projects/alpha-plan.md", testing::read_file(v + "/Projects/alpha-plan.md") + "\nMore.\n");
  testing::commit_all(v, "second", "2024-02-01T10:00:00Z");
  long long t = 1577836800;  // 2020-01-01
  for (auto& e : std::filesystem::recursive_directory_iterator(v))
    if (e.is_regular_file() && e.path().string().find("/.git/") == std::string::npos)
      testing::set_mtime(e.path().string(), t++);
}

// Vault path replaced by a marker; birth times (which no test can set) dropped for
// files that have no history.
Json normalised(Json entries, const std::string& vault) {
  for (auto& e : entries) {
    auto p = e["path"].get<std::string>();
    e["path"] = "<vault>" + p.substr(vault.size());
    if (e["filename"].get<std::string>().size() < 3 ||
        e["filename"].get<std::string>().substr(e["filename"].get<std::string>().size() - 3) != ".md" ||
        e["path"].get<std::string>().find("/.") != std::string::npos)
      e["createdAt"] = nullptr;
  }
  return entries;
}

TEST(VaultScan, FixtureVaultListsAsTheGoldenEntries) {
  TempHome home;
  const std::string v = home / "V";
  make_fixture_repo(v);
  const std::string golden_file = testing::fixture_path("vault-basic.golden.json");

  auto cli = testing::run_cli(VELTO_CLI, "list_vault", "{\"path\":\"" + v + "\"}");
  ASSERT_EQ(cli.code, 0) << cli.err;
  Json got = normalised(json::parse(cli.out), v);
  if (std::getenv("VELTO_UPDATE_GOLDEN")) testing::write_file(golden_file, json::dump_pretty(got) + "\n");
  Json golden = json::parse(testing::read_file(golden_file));
  EXPECT_EQ(got, golden) << json::dump_pretty(got);

  // In process, and a second time from the cache written by the command above.
  Json in_process = Json::array();
  for (const auto& e : cache::scan_vault_cached(v)) in_process.push_back(to_json(e));
  EXPECT_EQ(normalised(in_process, v), golden);
  EXPECT_TRUE(std::filesystem::exists(*cache::cache_path(v)));
}

TEST(VaultScan, DeletesTheTemporaryFilesOfSavesACrashCutShort) {
  TempDir d;
  const std::string v = d.path();
  testing::write_file(v + "/a.md", "# A\n");
  testing::git_in(v, {"init", "-q"});
  const long long hour_ago = ::time(nullptr) - 3600;
  auto leftover = [&](const std::string& rel, bool old) {
    testing::write_file(v + "/" + rel, "half");
    if (old) testing::set_mtime(v + "/" + rel, hour_ago);
    return v + "/" + rel;
  };
  const auto abandoned = leftover("sub/.b.md.0123abcd.tmp", true);
  const auto held = leftover(".a.md.89abcdef.tmp", true);  // a save still writing it
  const auto recent = leftover(".c.md.00000000.tmp", false);
  const auto users = leftover(".notes.tmp", true);  // not one of ours
  std::error_code ec;
  auto lock = fs::FileLock::acquire(held, fs::FileLock::Wait::No, ec);
  ASSERT_TRUE(lock);
  auto entries = scan_vault(v, {});
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_FALSE(fs::exists(abandoned));
  for (const auto& kept : {held, recent, users}) EXPECT_TRUE(fs::exists(kept)) << kept;
  // Git does not list the ones still there; the vault's own .gitignore is not touched.
  EXPECT_EQ(testing::GitVault::git_in(v, {"status", "--porcelain", "--untracked-files=all"}),
            "?? .notes.tmp\n?? a.md\n");
  EXPECT_FALSE(fs::exists(v + "/.gitignore"));
}

TEST(VaultScan, OrderKindsTitlesAndSkippedFiles) {
  TempDir d;
  const std::string v = d.path();
  testing::write_file(v + "/a.md", "# A");
  testing::write_file(v + "/b.md", "# B");
  testing::write_file(v + "/img.png", "png");
  testing::write_file(v + "/bad.md", "caf\xe9");
  testing::write_file(v + "/.git/x.md", "");
  testing::write_file(v + "/sub/.hidden-note.md", "");
  testing::write_file(v + "/script.PY", "");
  testing::write_file(v + "/notes.", "");
  testing::write_file(v + "/config.YML", "name: X\n");
  testing::write_file(v + "/bad.yml", "name: [unclosed\n");
  for (const char* f : {"/script.PY", "/notes.", "/config.YML", "/bad.yml"}) testing::set_mtime(v + f, 10);
  testing::set_mtime(v + "/a.md", 200);
  testing::set_mtime(v + "/b.md", 100);
  testing::set_mtime(v + "/img.png", 100);
  ::symlink(v.c_str(), (v + "/loop").c_str());
  auto entries = scan_vault(v, {});
  std::vector<std::string> names;
  for (auto& e : entries) names.push_back(e.filename);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "a.md");
  EXPECT_TRUE((names[1] == "b.md" && names[2] == "img.png") || (names[1] == "img.png" && names[2] == "b.md"));
  EXPECT_EQ(std::count(names.begin(), names.end(), "bad.md"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "x.md"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), ".hidden-note.md"), 0);
  EXPECT_EQ(entries.size(), 7u);  // a, b, img, script, notes., config.YML, bad.yml (the loop is skipped)
  for (auto& e : entries) {
    if (e.filename == "script.PY") {
      EXPECT_EQ(e.file_kind, "text");
    }
    if (e.filename == "notes.") {
      EXPECT_EQ(e.file_kind, "binary");
    }
    if (e.filename == "config.YML") {
      EXPECT_EQ(e.title, "config.YML");
    }
    if (e.filename == "bad.yml") {
      EXPECT_EQ(e.title, "bad.yml");
    }
  }
  EXPECT_EQ(file_kind_for_name("Makefile"), "text");
  EXPECT_EQ(file_kind_for_name("photo.JPG"), "binary");
  EXPECT_EQ(file_kind_for_name("README.MD"), "markdown");
}

TEST(VaultScan, OnlyRegularNotesAreParsedAndOthersNeverBlock) {
  // A FIFO named like a note must not be opened for a blocking read, a folder named like a
  // note is not a note, and a link to a note is read through.
  TempDir d;
  const std::string v = d.path();
  testing::write_file(v + "/note.md", "# Note\n\nBody [[x]]");
  testing::set_mtime(v + "/note.md", 300);
  ASSERT_EQ(::mkfifo((v + "/pipe.md").c_str(), 0600), 0);
  std::filesystem::create_directories(v + "/folder.md");
  ASSERT_EQ(::symlink((v + "/note.md").c_str(), (v + "/link.md").c_str()), 0);
  auto changed = parse_changed_entries(v, {"note.md", "pipe.md", "folder.md", "link.md", "gone.md"}, {});
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].filename, "note.md");
  EXPECT_EQ(changed[1].filename, "link.md");
  for (const auto& e : changed) {
    EXPECT_EQ(e.title, "Note");
    EXPECT_EQ(e.outgoing_links, std::vector<std::string>{"x"});
    EXPECT_EQ(e.modified_at, 300u);
    EXPECT_EQ(e.file_size, 18u);
  }
  std::vector<std::string> names;
  for (const auto& e : scan_vault(v, {})) names.push_back(e.filename);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.md", "note.md"}));
  EXPECT_EQ(reload_entry(v + "/folder.md").file_kind, "markdown");  // built as a plain file
}

TEST(VaultScan, GitDatesCombineWithFileTimes) {
  TempDir d;
  testing::write_file(d / "n.txt", "x");
  testing::set_mtime(d / "n.txt", 400);
  auto e = parse_non_md_file(d / "n.txt", GitDates{50, 300});
  EXPECT_EQ(e.modified_at, 400u);
  EXPECT_EQ(e.created_at, 50u);
  testing::set_mtime(d / "n.txt", 100);
  e = parse_non_md_file(d / "n.txt", GitDates{50, 300});
  EXPECT_EQ(e.modified_at, 300u);
}

TEST(VaultScan, HugeNotesAreListedWithTheirSizeButParsedOnlyInPart) {
  TempDir d;
  std::string big = "# Big\n\n" + std::string(kMaxParsedNoteBytes, 'a') + " [[late-link]]\n";
  testing::write_file(d / "big.md", big);
  auto e = parse_md_file(d / "big.md");
  EXPECT_EQ(e.title, "Big");
  EXPECT_EQ(e.file_size, big.size());
  EXPECT_TRUE(e.outgoing_links.empty());
}

TEST(FolderTree, SortsSkipsReservedFoldersAndStopsAtLoops) {
  TempDir d;
  for (const char* f : {"b", "A", "Inbox", "type", ".obsidian", "Projects/Alpha", "_velto", "Recommendations"})
    std::filesystem::create_directories(d / f);
  ::symlink(d.path().c_str(), (d / "Projects/Alpha/up").c_str());
  auto tree = build_tree(d.path(), d.path());
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].name, "A");
  EXPECT_EQ(tree[1].name, "b");
  EXPECT_EQ(tree[2].name, "Projects");
  ASSERT_EQ(tree[2].children.size(), 1u);
  EXPECT_EQ(tree[2].children[0].path, "Projects/Alpha");
  EXPECT_EQ(json::dump_compact(to_json(FolderNode{"x", "x", {}})), R"({"name":"x","path":"x","children":[]})");
}

// A rename cut short (here after the old note was moved aside) is finished before the
// scan lists anything: the note is listed once, with its content.
TEST(Scan, FinishesAnInterruptedRenameFirst) {
  TempDir d;
  const std::string v = d.path();
  testing::write_file(v + "/a.md", "alpha body");
  pid_t pid = ::fork();
  if (pid == 0) {
    set_rename_step_hook([](std::string_view s) {
      if (s == "backup_moved") ::_exit(0);
    });
    try {
      auto ws = RenameWorkspace::create(v);
      auto op = ws.operation(v + "/a.md");
      auto staged = ws.stage_note_content("alpha body");
      op.rename_exact(staged, v + "/b.md");
    } catch (...) {
    }
    ::_exit(2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto entries = scan_vault(v, {});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(testing::read_file(entries[0].path), "alpha body");
}

}  // namespace
}  // namespace velto::vault
