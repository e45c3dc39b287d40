/*
 * Checks the type-key migration first as a pure text function, by table, and then on real
 * temporary folders. The folder cases look at the returned count and at what is left on disk,
 * since a note that fails or needs no change is passed over without an error. They also cover a
 * write cut short, a linked note, and paths that are not folders.
 */
#include "vault/lifecycle/migration.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/failing_writes.h"
#include "testing/temp_home.h"

namespace velto::vault::migration {
namespace {
using testing::TempDir;
using testing::read_file;
using testing::write_file;

TEST(IsATypeMigration, NoteTextTable) {
  // The expected texts pin whole results, not just the key: line order, dropped duplicates, and
  // line endings, where CRLF turns into LF inside the frontmatter but stays from the closing
  // dashes on.
  struct Case {
    const char* name;
    std::string in;
    std::optional<std::string> out;  // nothing: left as it is
  } cases[] = {
      {"plain", "---\nis_a: Project\nstatus: Active\n---\n\n# Launch\n", "---\ntype: Project\nstatus: Active\n---\n\n# Launch\n"},
      {"new line goes first", "---\nstatus: Active\nIs A: \"[[project]]\"\n---\nbody", "---\ntype: \"[[project]]\"\nstatus: Active\n---\nbody"},
      {"existing type kept", "---\ntype: Project\nIs A: Area\n---\n", "---\ntype: Project\n---\n"},
      {"types is not type", "---\ntypes: x\nis_a: A\n---\n", "---\ntype: A\ntypes: x\n---\n"},
      {"last old line wins", "---\nis_a: A\nIs A: B\n---\n", "---\ntype: B\n---\n"},
      {"quoted keys and indent", "---\n  \"Is A\": X\n'Is A': Y\n---\n", "---\ntype: Y\n---\n"},
      {"empty value", "---\nis_a:\n---\n", "---\ntype: \n---\n"},
      {"CRLF inside", "---\nis_a: A\r\nstatus: B\r\n---\r\nbody\r\n", "---\ntype: A\nstatus: B\n---\r\nbody\r\n"},
      {"CRLF start", "---\r\nis_a: A\r\n---\r\n", std::nullopt},
      {"no closing line", "---\nis_a: A\nbody\n", std::nullopt},
      {"not an old key", "---\nis_a_type: A\nis_a : B\n---\n", std::nullopt},
      {"no frontmatter", "is_a: A\n", std::nullopt},
      {"already migrated", "---\ntype: A\n---\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(migrate_note_text(c.in), c.out) << c.name;
}

TEST(IsATypeMigration, WalksTheWholeVault) {
  TempDir vault;
  const std::string old = "---\nis_a: A\n---\n";
  write_file(vault / "a.md", old);
  write_file(vault / "sub/deep/b.md", old);
  write_file(vault / ".git/c.md", old);
  write_file(vault / "upper.MD", old);
  write_file(vault / "note.txt", old);
  write_file(vault / "done.md", "---\ntype: A\n---\n");
  // The three are a.md, sub/deep/b.md and .git/c.md; upper.MD is left out because the extension
  // match is case-sensitive.
  EXPECT_EQ(migrate_is_a_to_type(vault.path()), 3u);
  EXPECT_EQ(read_file(vault / "a.md"), "---\ntype: A\n---\n");
  EXPECT_EQ(read_file(vault / ".git/c.md"), "---\ntype: A\n---\n");
  EXPECT_EQ(read_file(vault / "upper.MD"), old);
  EXPECT_EQ(read_file(vault / "note.txt"), old);
  EXPECT_EQ(migrate_is_a_to_type(vault.path()), 0u);  // a second run changes nothing
}

TEST(IsATypeMigration, AWriteThatFailsHalfWayLeavesTheNoteWhole) {
  TempDir vault;
  const std::string old = "---\nis_a: Project\nstatus: Active\n---\n\n# Launch\n\nEvery word of this note matters.\n";
  write_file(vault / "launch.md", old);
  // Writes stop 8 bytes into any file, as a crash or a full disk would stop them.
  int migrated = testing::run_with_file_size_limit(8, [&] { return static_cast<int>(migrate_is_a_to_type(vault.path())); });
  // The rewritten note is longer than 8 bytes, so the write fails; this is logged, not thrown, and
  // the note is not counted.
  EXPECT_EQ(migrated, 0);
  EXPECT_EQ(read_file(vault / "launch.md"), old);
  // The note is the one entry expected; a leftover temporary file beside it would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(vault.path()), {}), 1) << "no temporary file left";
}

TEST(IsATypeMigration, ALinkedNoteIsRewrittenAtItsTargetAndKeepsItsMode) {
  TempDir vault;
  write_file(vault / "notes/real.md", "---\nis_a: A\n---\n");
  ::chmod((vault / "notes/real.md").c_str(), 0640);
  ::symlink("notes/real.md", (vault / "link.md").c_str());
  EXPECT_EQ(migrate_is_a_to_type(vault.path()), 1u);  // whichever name comes first; the other finds it done
  struct stat st{};
  // lstat looks at the link itself, to show it was not replaced by a regular file; the stat below
  // checks the note it points to.
  ASSERT_EQ(::lstat((vault / "link.md").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(vault / "notes/real.md"), "---\ntype: A\n---\n");
  ASSERT_EQ(::stat((vault / "notes/real.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(IsATypeMigration, RefusesAMissingVault) {
  TempDir dir;
  write_file(dir / "file", "");
  TempDir empty;
  // An empty folder is a valid vault with nothing to do, unlike the two paths below: one fails
  // stat, the other is not a folder.
  EXPECT_EQ(migrate_is_a_to_type(empty.path()), 0u);
  for (auto p : {dir / "missing", dir / "file"}) {
    try {
      migrate_is_a_to_type(p);
      ADD_FAILURE() << p;
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()), "Vault path does not exist or is not a directory: " + p);
    }
  }
}

}  // namespace
}  // namespace velto::vault::migration
