/*
 * Runs real moves in temporary vaults, or plants journal files by hand, then checks what lies on
 * disk. The crash test forks a child that dies at a chosen step while the parent recovers the
 * vault and looks at it. Other tests feed recovery hand-written records, or check a refused
 * target, candidate names and the git exclude entry. Recovery has to run before an interrupted
 * vault is compared, since until then a note may sit in a backup inside the journal folder.
 */
#include "vault/edit/rename_transaction.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/temp_home.h"

namespace velto::vault {
namespace {
using testing::TempDir;
namespace sfs = std::filesystem;

std::string journal(const TempDir& d) { return d / kRenameJournalDir; }

// Moves `from` to `to` (same content) through the journal, as a rename does.
void journaled_move(const std::string& vault, const std::string& from, const std::string& to) {
  recover_pending_rename_transactions(vault);
  auto ws = RenameWorkspace::create(vault);
  auto op = ws.operation(from);
  auto staged = ws.stage_note_content(testing::read_file(from));
  // The result is held until the function returns. Dropping it there deletes the backup and then
  // the record, so those last two steps also pass the hook inside this call.
  auto committed = op.rename_exact(staged, to);
}

// Every Markdown file of the vault after the recovery a listing runs first:
// relative path -> content (the journal's own folder is not part of the vault's notes).
std::map<std::string, std::string> notes(const std::string& vault) {
  recover_pending_rename_transactions(vault);
  std::map<std::string, std::string> out;
  for (auto& e : sfs::recursive_directory_iterator(vault)) {
    auto rel = e.path().lexically_relative(vault).string();
    // rfind with position 0 is a starts-with test. Nothing inside the journal folder counts, so a
    // note whose content lies just there shows up as missing.
    if (e.is_regular_file() && e.path().extension() == ".md" && rel.rfind(kRenameJournalDir, 0) != 0)
      out[rel] = testing::read_file(e.path().string());
  }
  return out;
}

TEST(RenameJournal, CrashAtAnyStepLeavesEveryNoteOnceWithItsContent) {
  const char* steps[] = {"staged", "record_written", "backup_moved", "claimed", "marked", "backup_deleted", "record_deleted"};
  for (const char* crash_at : steps) {
    TempDir d;
    const std::string v = d.path();
    testing::write_file(v + "/a.md", "alpha body");
    testing::write_file(v + "/other.md", "other body");
    ::chmod((v + "/a.md").c_str(), 0640);
    // The hook is set in the child alone, so the parent's recovery runs without it. _exit skips
    // destructors, so StagedFile and CommittedRename clean up nothing, as in a real crash.
    pid_t pid = ::fork();
    if (pid == 0) {
      set_rename_step_hook([crash_at](std::string_view s) {
        if (s == crash_at) ::_exit(0);
      });
      // The folder sub-missing-not does not exist, so this target cannot be claimed and the
      // exception is swallowed. The second move starts from whatever the refused one left; a crash
      // step passed before the refusal already ends the child here.
      try {
        journaled_move(v, v + "/a.md", v + "/sub-missing-not/../b.md");
      } catch (...) {
      }
      try {
        journaled_move(v, v + "/a.md", v + "/b.md");
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(2);  // the crash point was never reached
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << crash_at;
    // Status 0 is the hook's exit; 2 means the move finished without passing crash_at, 3 that the
    // second move threw. Without this check a step that is never reached would look like a crash
    // that did no harm.
    ASSERT_EQ(WEXITSTATUS(status), 0) << crash_at;
    auto found = notes(v);
    ASSERT_EQ(found.size(), 2u) << crash_at;
    EXPECT_EQ(found["other.md"], "other body") << crash_at;
    bool at_old = found.count("a.md"), at_new = found.count("b.md");
    EXPECT_NE(at_old, at_new) << crash_at << ": the note must be at exactly one path";
    EXPECT_EQ(at_old ? found["a.md"] : found["b.md"], "alpha body") << crash_at;
    struct stat st{};
    ::stat((v + (at_old ? "/a.md" : "/b.md")).c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << crash_at << ": the note keeps its mode";
    // Nothing is left for later passes but the crash's staged file.
    for (auto& e : sfs::directory_iterator(journal(d)))
      EXPECT_TRUE(e.path().filename().string().rfind(".tmp", 0) == 0 || e.path().filename() == ".lock")
          << crash_at << ": " << e.path();
  }
}

TEST(RenameJournal, RefusedTargetRollsBackAndCandidatesCount) {
  TempDir d;
  const std::string v = d.path();
  testing::write_file(v + "/n.md", "mine");
  testing::write_file(v + "/taken.md", "theirs");
  testing::write_file(v + "/my-note.md", "1");
  testing::write_file(v + "/my-note-2.md", "2");
  auto ws = RenameWorkspace::create(v);
  {
    auto op = ws.operation(v + "/n.md");
    auto staged = ws.stage_note_content("mine");
    try {
      op.rename_exact(staged, v + "/taken.md");
      FAIL();
    } catch (const CommandError& e) {
      EXPECT_STREQ(e.what(), "A note with that name already exists");
    }
  }
  EXPECT_EQ(testing::read_file(v + "/n.md"), "mine");
  EXPECT_EQ(testing::read_file(v + "/taken.md"), "theirs");
  {
    auto op = ws.operation(v + "/n.md");
    auto staged = ws.stage_note_content("mine");
    // my-note.md and my-note-2.md are taken, so the count goes on to 3. Leaving this block drops
    // c, which clears the backup and record before the journal folder is counted below.
    auto c = op.rename_with_candidates(staged, "my-note.md", v);
    EXPECT_EQ(c.new_path, v + "/my-note-3.md");
  }
  EXPECT_EQ(testing::read_file(v + "/my-note-3.md"), "mine");
  EXPECT_FALSE(sfs::exists(v + "/n.md"));
  int left = 0;
  for (auto& e : sfs::directory_iterator(journal(d))) left += e.path().filename() != ".lock";
  EXPECT_EQ(left, 0);
}

TEST(RenameJournal, RecoveryTrustsOnlyItsOwnRecordsAndKeepsUnprovenBackups) {
  TempDir d;
  const std::string v = d.path();
  const std::string j = journal(d);
  sfs::create_directories(j);
  auto record = [&](const std::string& name, const std::string& body) { testing::write_file(j + "/" + name, body); };
  const std::string b1 = j + "/11111111-1111-4111-8111-111111111111.bak";
  const std::string b2 = j + "/22222222-2222-4222-8222-222222222222.bak";
  const std::string b3 = j + "/33333333-3333-4333-8333-333333333333.bak";

  // 1. The only copy: the backup goes back to its old path, folders recreated.
  testing::write_file(b1, "only copy");
  // The record has no commit mark and neither of its two note paths exists, so b1 is the last copy
  // of the note.
  record("r1.json", R"({"old_path":")" + v + R"(/gone/n.md","new_path":")" + v + R"(/m.md","backup_path":")" + b1 + "\"}");
  // 2. A refused commit that crashed: the target holds another note, the record is not
  //    committed: the backup must not be deleted.
  testing::write_file(v + "/other.md", "another note");
  testing::write_file(b2, "the moved note");
  record("r2.json", R"({"old_path":")" + v + R"(/moved.md","new_path":")" + v + R"(/other.md","backup_path":")" + b2 + "\"}");
  // 3. A record from elsewhere naming files outside the vault: untouched.
  testing::write_file(d / "../outside-victim.txt", "keep");
  testing::write_file(b3, "x");
  record("r3.json", R"({"old_path":"/etc/hostname","new_path":")" + v + R"(/../outside-victim.txt","backup_path":")" + b3 + "\"}");
  // 4. Broken records are dropped; other names are never looked at.
  record("junk.json", "{");
  record("notes.JSON", "{");

  recover_pending_rename_transactions(v);
  EXPECT_EQ(testing::read_file(v + "/gone/n.md"), "only copy");
  EXPECT_EQ(testing::read_file(v + "/moved.md"), "the moved note");
  EXPECT_EQ(testing::read_file(v + "/other.md"), "another note");
  EXPECT_EQ(testing::read_file(d / "../outside-victim.txt"), "keep");
  EXPECT_TRUE(sfs::exists(b3));
  EXPECT_FALSE(sfs::exists(j + "/junk.json"));
  EXPECT_TRUE(sfs::exists(j + "/notes.JSON"));
  sfs::remove(d / "../outside-victim.txt");
}

TEST(RenameJournal, OldPathTakenAgainKeepsTheBackupBesideIt) {
  TempDir d;
  const std::string v = d.path();
  const std::string j = journal(d);
  sfs::create_directories(j);
  const std::string b = j + "/44444444-4444-4444-8444-444444444444.bak";
  testing::write_file(b, "original");
  testing::write_file(v + "/n.md", "saved again");
  // Both n.md and the backup hold content here. Putting the backup back at n.md would lose the
  // newer save, so it must land under another name in the same folder.
  testing::write_file(j + "/r.json", R"({"old_path":")" + v + R"(/n.md","new_path":")" + v + R"(/m.md","backup_path":")" + b + "\"}");
  recover_pending_rename_transactions(v);
  EXPECT_EQ(testing::read_file(v + "/n.md"), "saved again");
  EXPECT_EQ(testing::read_file(v + "/n (recovered).md"), "original");
}

// Two create calls must leave one exclude line, so the second may not append again. In git's
// pattern syntax the leading slash ties the entry to the repository root and the trailing one
// limits it to folders.
TEST(RenameJournal, JournalIsKeptOutOfGit) {
  TempDir d;
  sfs::create_directories(d / ".git/info");
  RenameWorkspace::create(d.path());
  RenameWorkspace::create(d.path());
  auto exclude = testing::read_file(d / ".git/info/exclude");
  EXPECT_EQ(exclude, "/.velto-rename-txn/\n");
}

}  // namespace
}  // namespace velto::vault
