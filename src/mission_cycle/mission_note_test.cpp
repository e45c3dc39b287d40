/*
 * Tests the identifier rule, the text-level frontmatter reader and writer, the line splitter and
 * the search for a note in a vault. The identifier, reader, writer and splitter tests work on
 * literal inputs and exact results, so a change of one byte in the output shows. The search tests
 * build a temporary vault on disk, with decoys beside the wanted note, and compare the path that
 * comes back.
 */
#include "mission_cycle/mission_note.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "mission_cycle/error.h"
#include "mission_cycle/mission_id.h"
#include "testing/temp_home.h"

namespace velto::mission_cycle {
namespace {

using testing::TempDir;
using testing::write_file;

// The lengths in the table fix the rule: after the four-byte prefix, 3 to 64 bytes may follow, so
// 7 and 68 pass while 6 and 69 fail. The non-ASCII row is 9 bytes long, well inside the range, and
// so is refused for its characters alone.
TEST(MissionId, Rule) {
  struct Case {
    std::string id;
    bool valid;
  };
  const Case cases[] = {
      {"msn_ab", false},                         // 6 bytes
      {"msn_abc", true},                         // 7
      {"msn_" + std::string(64, 'a'), true},     // 68
      {"msn_" + std::string(65, 'a'), false},    // 69
      {"msn____", true},
      {"msn_---", true},
      {"msn_A-z_09", true},
      {"MSN_abc", false},
      {"msn_a.c", false},
      {"msn_a c", false},
      {"msn_caf\xC3\xA9", false},
      {"", false},
      {"msnxabc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_mission_id(c.id), c.valid) << c.id;
}

// The expected value is an optional because an empty scalar and an absent key are different
// answers: `k:` gives an empty text, a key found only in the body gives none.
TEST(FrontmatterValue, ReadsScalarsAtTextLevel) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"---\nmission_id: \"msn_abc\"\n---\nbody", "mission_id", "msn_abc"},
      {"---\nmission_id: 'msn_abc'\n---\n", "mission_id", "'msn_abc'"},
      {"---\nk: \"\"x\"\"\n---\n", "k", "x"},                   // every pair of quotes goes
      {"---\nk: v # note\n---\n", "k", "v # note"},              // no comment stripping
      {"---\nk:\n---\n", "k", ""},                               // empty, not none
      {"---\nother: 1\nk: a\nk: b\n---\n", "k", "a"},            // first line wins
      {"---\nmap:\n  k: nested\n---\n", "k", "nested"},          // indentation ignored
      {"---\nK: v\n---\n", "k", std::nullopt},                   // keys are case-sensitive
      {"---\nkey: a: b\n---\n", "key", "a: b"},                  // split at the first colon
      {"---\nx: 1\n---\nk: body\n", "k", std::nullopt},          // not in the body
      {"---\r\nk: v\r\n---\r\n", "k", "v"},
      {"  ---  \nk: v\n", "k", "v"},                             // unclosed still counts
      {"\xEF\xBB\xBF---\nk: v\n---\n", "k", std::nullopt},       // a BOM is not white space
      {"k: v\n", "k", std::nullopt},
      {"", "k", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(frontmatter_value(c.text, c.key), c.value) << c.text;
}

// The first two rows must come back untouched, even though the second holds the key, because no
// closing "---" follows. In the repeated-key row only the first line changes, the same line that
// frontmatter_value reads, so a value written is the value read back.
TEST(UpsertFrontmatterScalar, ReplacesOrInsertsAndRewritesLineEnds) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"no frontmatter\n", "k", "v", "no frontmatter\n"},
      {"---\nk: 1\nnever closed\n", "k", "2", "---\nk: 1\nnever closed\n"},
      {"---\nmission_version: \"1\"\n---\nbody", "mission_version", "2", "---\nmission_version: \"2\"\n---\nbody\n"},
      {"---\na: 1\n---\n", "new", "x", "---\na: 1\nnew: \"x\"\n---\n"},
      {"---\n  k : old\n---\n", "k", "v", "---\nk: \"v\"\n---\n"},  // indentation and spacing lost
      {"---\r\nk: 1\r\n---\r\nbody\r\n", "k", "1", "---\nk: \"1\"\n---\nbody\n"},
      {"---\nk: a\nk: b\n---\n", "k", "c", "---\nk: \"c\"\nk: b\n---\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(upsert_frontmatter_scalar(c.text, c.key, c.value), c.expected) << c.text;
}

TEST(SplitLines, FinalLineFeedsAndCarriageReturns) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_lines("a\nb\n"), (V{"a", "b"}));
  // Two line feeds end two lines, the second of them empty; nothing follows the last one, so there
  // is no third.
  EXPECT_EQ(split_lines("a\n\n"), (V{"a", ""}));
  EXPECT_EQ(split_lines("a\r\nb"), (V{"a", "b"}));
  EXPECT_EQ(split_lines("a\r\r\n"), (V{"a\r"}));
  EXPECT_EQ(split_lines(""), V{});
}

// Each decoy differs from the wanted note in one respect, such as its quotes, its extension or its
// folder, so a loosened rule in the search could return a wrong path here.
TEST(FindMissionNote, WalksTheVaultForTheFrontmatterKey) {
  TempDir vault;
  write_file(vault / "Inbox/body-only.md", "# Note\nmission_id: msn_abc\n");
  write_file(vault / ".velto/missions/msn_abc/copy.md", "---\nmission_id: msn_abc\n---\n");
  write_file(vault / "single.md", "---\nmission_id: 'msn_abc'\n---\n");
  write_file(vault / "upper.MD", "---\nmission_id: msn_abc\n---\n");
  write_file(vault / "bom.md", "\xEF\xBB\xBF---\nmission_id: msn_abc\n---\n");
  // The identifier matches before the bad byte is reached, so only a check of the whole file, not
  // of its frontmatter alone, passes this one over.
  write_file(vault / "bad-utf8.md", "---\nmission_id: msn_abc\n---\n\xFF\n");
  write_file(vault / "elsewhere/target.md", "---\nmission_id: msn_abc\n---\n");
  ASSERT_EQ(::symlink((vault / "elsewhere/target.md").c_str(), (vault / "link.md").c_str()), 0);
  // None of the above counts but the real note, found through a hidden folder too.
  EXPECT_EQ(find_mission_note(vault.path(), "msn_abc"), vault / "elsewhere/target.md");

  write_file(vault / ".hidden/unclosed.md", "---\nmission_id: \"msn_other\"\ntitle: x\n");
  EXPECT_EQ(find_mission_note(vault.path(), "msn_other"), vault / ".hidden/unclosed.md");

  try {
    // FAIL() returns from the test when nothing is thrown. The exception is caught by hand since
    // both its kind and its message are compared.
    find_mission_note(vault.path(), "msn_missing");
    FAIL();
  } catch (const CycleError& e) {
    EXPECT_EQ(e.kind, CycleError::Kind::NotFound);
    EXPECT_STREQ(e.what(), "mission note not found");
  }
}

TEST(FindMissionNote, FirstMatchInWalkOrderAmongManyAndLargeNotes) {
  TempDir vault;
  // Enough notes for the parallel check, some with long bodies and a frontmatter that
  // spans more than one read.
  for (int i = 0; i < 200; ++i)
    write_file(vault / ("n" + std::to_string(i) + ".md"),
               "---\ntitle: " + std::string(i % 7 == 0 ? 9000 : 10, 'x') + "\nmission_id: msn_n" +
                   std::to_string(i) + "\n---\n" + std::string(20000, 'b'));
  // 137 leaves 4 when divided by 7, so this note has the short title; 140 is a multiple of 7, so
  // its `mission_id` comes only after a 9000-byte title.
  EXPECT_EQ(find_mission_note(vault.path(), "msn_n137"), vault / "n137.md");
  EXPECT_EQ(find_mission_note(vault.path(), "msn_n140"), vault / "n140.md");
  // A duplicate: whichever the walk lists first is the answer, every time.
  write_file(vault / "dup.md", "---\nmission_id: msn_n5\n---\n");
  // Which of the two files the walk lists first is up to the directory, so the test names neither
  // and only requires later calls to agree with this one. Checks that run in parallel must not let
  // the quickest match win.
  std::string first = find_mission_note(vault.path(), "msn_n5");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(find_mission_note(vault.path(), "msn_n5"), first);
}

}  // namespace
}  // namespace velto::mission_cycle
