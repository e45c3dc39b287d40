/*
 * Runs the status updates on real files in temporary vaults and compares whole file contents, so a
 * change outside the intended line shows up too. The rewrite and the type check are covered by
 * tables of texts; refusals are compared by message, after which the notes are read again to see
 * that they did not change. The last test goes through the dispatcher, which also covers the
 * command names and argument keys.
 */
#include "commands/mission/status_cmds.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "testing/errors.h"
#include "testing/temp_home.h"

namespace velto::commands::mission {
namespace {

using json::Json;
using testing::error_of;
using testing::read_file;
using testing::write_file;

// Both status fields are present, so a test that sets one can see that the other stayed.
constexpr const char* kNote = "---\ntype: Mission\nmission_status: paid\npayment_status: pending\n---\n# Brief\n";

// All cases set in_review; what varies is the note before it. Where the block has no
// mission_status line, the new one is expected just before the closing marker.
TEST(MissionStatus, RewritesTheOneFrontmatterLine) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"plain", kNote, "---\ntype: Mission\nmission_status: in_review\npayment_status: pending\n---\n# Brief\n"},
      {"indented line in its place, unindented", "---\ntype: Mission\n  mission_status: paid\n---\n",
       "---\ntype: Mission\nmission_status: in_review\n---\n"},
      {"quoted value becomes bare", "---\ntype: Mission\nmission_status: \"paid\"\n---\n",
       "---\ntype: Mission\nmission_status: in_review\n---\n"},
      {"a longer key is kept, the line goes before the end", "---\ntype: Mission\nmission_status_note: x\n---\nb\n",
       "---\ntype: Mission\nmission_status_note: x\nmission_status: in_review\n---\nb\n"},
      {"CRLF back as LF, no final line feed kept", "---\r\ntype: Mission\r\nmission_status: paid\r\n---\r\nbody",
       "---\ntype: Mission\nmission_status: in_review\n---\nbody"},
      {"the body is never touched", "---\ntype: Mission\n---\nmission_status: paid\n",
       "---\ntype: Mission\nmission_status: in_review\n---\nmission_status: paid\n"},
      {"the same value writes the same bytes", "---\ntype: Mission\nmission_status: in_review\n---\n",
       "---\ntype: Mission\nmission_status: in_review\n---\n"},
  };
  testing::TempDir vault;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is written anew for each case, so no case sees the result of the one before.
    write_file(vault / "m.md", c.before);
    update_mission_status(vault.path(), vault / "m.md", "in_review");
    EXPECT_EQ(read_file(vault / "m.md"), c.after);
  }
}

TEST(MissionStatus, MissionTypeIsTheFirstTypeLineOfTheFirstBlock) {
  // Pairs of note text and expected answer. Trailing spaces and CRLF are tolerated, while the key
  // and the value are compared with case.
  const std::pair<const char*, bool> cases[] = {
      {"---\ntype: Mission\n---\n", true},
      {"---\ntype: 'Mission'\n---\n", true},
      {"---\r\ntype: \"Mission\"  \r\n---\r\n", true},
      {"intro\n---\ntype: Mission\n---\n", true},  // the block need not open the file
      {"---\ntype: Mission", true},                // never closed: runs to the end
      {"---\ntype: mission\n---\n", false},
      {"---\ntype: Missions\n---\n", false},
      {"---\nType: Mission\n---\n", false},
      {"---\ntype: Note\ntype: Mission\n---\n", false},  // the first one decides
      {"---\ntitle: x\n---\ntype: Mission\n", false},
      {"type: Mission\n", false},
      {"# Title\n\n---\n\nBody text\n", false},  // "---" only in the body, no type line after it
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(frontmatter_has_mission_type(text), expected) << text;
}

// Notes are set up so that each trips a different check, in the order the code runs them: value,
// vault path, note path, place in the vault, extension, type, closing marker, write permission.
TEST(MissionStatus, RefusedCallsLeaveTheNoteAsItWas) {
  testing::TempDir vault, outside;
  write_file(vault / "m.md", kNote);
  write_file(vault / "upper.MD", kNote);
  write_file(vault / "plain.md", "---\ntype: Note\n---\n");
  write_file(vault / "body-rule.md", "# Title\n\n---\n\nBody\n");
  write_file(vault / "unclosed.md", "---\ntype: Mission\nmission_status: paid\n");
  write_file(vault / "locked.md", kNote);
  ::chmod((vault / "locked.md").c_str(), 0444);
  write_file(outside / "o.md", kNote);
  // The link lies in the vault and ends in ".md", but resolves to a file outside, so a check on
  // the unresolved path would let it pass.
  std::filesystem::create_symlink(outside / "o.md", vault / "link.md");

  auto status = [&](std::string note, std::string value) {
    return error_of([&] { update_mission_status(vault.path(), vault / note, value); });
  };
  auto payment = [&](std::string note, std::string value) {
    return error_of([&] { update_payment_status(vault.path(), vault / note, value); });
  };
  // The value is checked before anything is read: the note named need not exist.
  EXPECT_EQ(status("none.md", "In_Review"), "Invalid mission_status: In_Review");
  EXPECT_EQ(status("none.md", " paid"), "Invalid mission_status:  paid");
  // "pending" is valid for the payment field, which shows that the two lists are kept apart;
  // "failed" below is the opposite case.
  EXPECT_EQ(status("none.md", "pending"), "Invalid mission_status: pending");
  EXPECT_EQ(payment("none.md", "refunded"), "Invalid payment_status: refunded");
  EXPECT_EQ(payment("none.md", "failed"), "Invalid payment_status: failed");

  EXPECT_EQ(status("upper.MD", "paid"), "Mission note must be a Markdown file.");
  EXPECT_EQ(status("link.md", "paid"), "Mission note must be inside the active vault.");
  // rfind(text, 0) == 0 tests for a prefix, leaving the rest of the system's error text open.
  EXPECT_EQ(status("none.md", "paid").rfind("Could not resolve note path: No such file or directory", 0), 0u);
  EXPECT_EQ(error_of([&] { update_mission_status(vault / "gone", vault / "m.md", "paid"); })
                .rfind("Could not resolve vault path: ", 0),
            0u);
  EXPECT_EQ(status("plain.md", "paid"), "Mission status can only be changed on Mission notes.");
  // The rule in the body is the first "---" and so opens a block, but no type line follows it. The
  // message says "Mission status" for the payment command too, as both share the note check.
  EXPECT_EQ(payment("body-rule.md", "paid"), "Mission status can only be changed on Mission notes.");
  // The type check accepts an unclosed block, so this error comes from the rewrite, before its
  // write.
  EXPECT_EQ(status("unclosed.md", "failed"), "No frontmatter end marker found.");
  EXPECT_EQ(read_file(vault / "unclosed.md"), "---\ntype: Mission\nmission_status: paid\n");
  // 0444 has no write bit at all, so the refusal does not depend on which user runs the test.
  EXPECT_EQ(payment("locked.md", "manual").rfind("Could not write note: Permission denied", 0), 0u);
  EXPECT_EQ(read_file(vault / "locked.md"), kNote);
  struct stat st {};
  ASSERT_EQ(::stat((vault / "locked.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(read_file(outside / "o.md"), kNote);
  EXPECT_EQ(read_file(vault / "m.md"), kNote);
}

TEST(MissionStatus, CommandsAnswerNullAndKeepTheMode) {
  testing::TempDir vault;
  // Mode 0640 is set explicitly so that a replacement file created with default permissions could
  // be told from one that took over the note's mode.
  write_file(vault / "Inbox/m.md", kNote);
  ::chmod((vault / "Inbox/m.md").c_str(), 0640);
  lib::AppState app;
  lib::Dispatcher d(app);
  auto a = d.call({"mission_update_payment_status",
                   Json{{"vaultPath", vault.path()}, {"notePath", vault / "Inbox/../Inbox/m.md"}, {"status", "manual"}}});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_TRUE(a.value.is_null());
  a = d.call({"mission_update_status", Json{{"vaultPath", vault.path()}, {"notePath", vault / "Inbox/m.md"}, {"status", "failed"}}});
  ASSERT_TRUE(a.ok) << a.value;
  // The second command rewrites what the first one left: "manual" has to survive the change to
  // "failed".
  EXPECT_EQ(read_file(vault / "Inbox/m.md"),
            "---\ntype: Mission\nmission_status: failed\npayment_status: manual\n---\n# Brief\n");
  struct stat st {};
  ASSERT_EQ(::stat((vault / "Inbox/m.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace velto::commands::mission
