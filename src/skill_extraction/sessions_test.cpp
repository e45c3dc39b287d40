/*
 * Exercises the log scanners, the newest-first join and the sampler against real files. The
 * scanner tests build folder trees with loops and near misses under a temporary home, which the
 * scanners then search. The order test works on records made in memory, while the sampler tests
 * write logs through a fixture that returns the matching record. Expected samples are mostly
 * spelled out whole, so the header wording and the numbering are pinned along with the excerpts.
 */
#include "skill_extraction/sessions.h"

#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "testing/errors.h"
#include "testing/temp_home.h"

namespace velto::skill_extraction {
namespace {

namespace stdfs = std::filesystem;

// A log of `size` bytes ("x" after a JSON-ish start) dated `secs` (and `nsec`).
void log_file(const std::string& path, std::size_t size, std::int64_t secs = 1700000000, long nsec = 0,
              char fill = 'x') {
  testing::write_file(path, std::string(size, fill));
  // Access and modification time get the same value. They are set after the write, which would
  // otherwise stamp the file with the current time.
  timespec times[2] = {{secs, nsec}, {secs, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Folders are dropped, so one log reached by two paths shows up as the same name twice.
std::vector<std::string> names(const std::vector<SessionFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(stdfs::path(f.path).filename().string());
  return out;
}

TEST(SessionDiscovery, WhatCountsAsALog) {
  testing::TempHome home;
  const auto projects = home / ".claude/projects";
  // 511 and 512 bytes sit on either side of kMinSessionLogBytes: the minimum itself is enough.
  log_file(projects + "/p1/small.jsonl", 511);
  log_file(projects + "/p1/enough.jsonl", 512);
  // At 900 bytes, size cannot be what rules out this log and those below; their name or their
  // place does.
  log_file(projects + "/p1/upper.JSONL", 900);
  log_file(projects + "/p1/none", 900);
  log_file(projects + "/p1/.jsonl", 900);
  log_file(projects + "/root-level.jsonl", 900);
  log_file(projects + "/p1/deeper/nested.jsonl", 900);
  stdfs::create_directory_symlink(projects + "/p1", projects + "/linked");
  // A way back to the root from inside a project. The scan stops at the files directly in a
  // project folder, so it never enters this link.
  stdfs::create_directory_symlink(projects, projects + "/p1/back");

  const auto codex = home / ".codex/sessions";
  log_file(codex + "/2025/03/04/rollout-deep.jsonl", 700);
  log_file(codex + "/top.jsonl", 700);
  log_file(codex + "/tiny.jsonl", 20);
  // Both links lead to a folder that is already on the path being walked. Followed, they would
  // list the same logs again on each round.
  stdfs::create_directory_symlink(codex, codex + "/2025/03/up");
  stdfs::create_directory_symlink(codex + "/2025", codex + "/2025/03/04/up2");

  auto claude = scan_claude_projects();
  std::vector<std::string> got = names(claude);
  // Folders are listed in whatever order the file system gives, so the names are sorted before
  // comparing.
  std::sort(got.begin(), got.end());
  // The linked project folder is read like the real one; nothing deeper, nothing at the root.
  EXPECT_EQ(got, (std::vector<std::string>{"enough.jsonl", "enough.jsonl"}));
  for (const auto& f : claude) {
    EXPECT_EQ(f.agent, "claude-code");
    EXPECT_EQ(f.size, 512u);
  }

  auto cx = scan_codex_sessions();
  got = names(cx);
  std::sort(got.begin(), got.end());
  // One entry per log shows that neither loop was entered; the 20-byte log falls under the
  // minimum.
  EXPECT_EQ(got, (std::vector<std::string>{"rollout-deep.jsonl", "top.jsonl"}));
  for (const auto& f : cx) EXPECT_EQ(f.agent, "codex");
}

TEST(SessionDiscovery, MissingRootsAndAnUnreadableOne) {
  testing::TempHome home;
  EXPECT_TRUE(scan_claude_projects().empty());
  EXPECT_TRUE(scan_codex_sessions().empty());
  // Permission bits do not stop root, so the unreadable case cannot be staged there. The checks
  // for missing folders have already run.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const auto projects = home / ".claude/projects";
  stdfs::create_directories(projects);
  ::chmod(projects.c_str(), 0);
  // The message is kept and compared later, so that the folder gets its permissions back first and
  // the temporary home can be removed.
  auto err = testing::error_of([] { scan_claude_projects(); });
  ::chmod(projects.c_str(), 0755);
  EXPECT_EQ(err, "Failed to read " + projects + ": Permission denied (os error 13)");
}

TEST(SessionOrder, NewestFirstTiesKeepTheJoinedOrder) {
  auto f = [](std::string name, std::int64_t s, std::int64_t ns, std::string agent) {
    return SessionFile{name, s, ns, agent, 600};
  };
  // c-tie and x-tie agree to the nanosecond, so the Claude Code one stays ahead. x-ns is one
  // nanosecond later and goes before both.
  auto joined = join_newest_first({f("c-old", 100, 0, "claude-code"), f("c-tie", 200, 5, "claude-code")},
                                  {f("x-tie", 200, 5, "codex"), f("x-ns", 200, 6, "codex"), f("x-epoch", 0, 0, "codex")});
  std::vector<std::string> order;
  for (const auto& s : joined) order.push_back(s.path);
  EXPECT_EQ(order, (std::vector<std::string>{"x-ns", "c-tie", "x-tie", "c-old", "x-epoch"}));
}

// The date in the record is set by hand while the file itself is new, so the date expected in the
// headers has to come from the record.
struct Sample : ::testing::Test {
  testing::TempDir dir;
  SessionFile file(const std::string& name, const std::string& content, const char* agent = "codex") {
    const auto path = dir / name;
    testing::write_file(path, content);
    // 2024-02-29T12:00:00Z
    return SessionFile{path, 1709208000, 0, agent, static_cast<std::uint64_t>(content.size())};
  }
};

TEST_F(Sample, HeadersExcerptsAndSkippedLogs) {
  std::string big(10000, 'a');
  // The first two logs are passed over, one missing and one holding 0xFF, a byte that UTF-8 never
  // uses. Neither takes a number: big.jsonl becomes session 1.
  std::vector<SessionFile> files = {
      SessionFile{dir / "gone.jsonl", 0, 0, "codex", 900},
      file("bad.jsonl", "{\"a\":\"\xff\"}" + std::string(600, 'b')),
      file("big.jsonl", big, "claude-code"),
      file("small.jsonl", "{\"x\":1}\n"),
  };
  std::vector<std::string> read;
  // A fortieth of 300,000 is 7,500, so the floor of 8,000 bytes applies and big.jsonl is cut
  // there.
  auto sample = aggregate_sessions_sample(files, 300000, &read);
  EXPECT_EQ(sample, "\n\n===== session 1 (agent: claude-code, ref: big.jsonl, date: 2024-02-29, 10000 bytes) =====\n" +
                        std::string(8000, 'a') +
                        "\n\n===== session 2 (agent: codex, ref: small.jsonl, date: 2024-02-29, 8 bytes) =====\n"
                        "{\"x\":1}\n");
  EXPECT_EQ(read.size(), 4u);

  // A larger budget raises the cap to a fortieth of it.
  auto wide = aggregate_sessions_sample({files[2]}, 800000);
  // 800,000 / 40 = 20,000, so the 10,000-byte log fits whole. The search starts past the header's
  // opening bar, and 6 is the length of the closing "=====\n".
  EXPECT_EQ(wide.size(), wide.find("=====\n", 10) + 6 + 10000);
  auto capped = aggregate_sessions_sample({file("huge.jsonl", std::string(30000, 'h'))}, 800000);
  EXPECT_EQ(capped.substr(capped.find("=====\n", 10) + 6), std::string(20000, 'h'));
}

TEST_F(Sample, CutsBeforeACharacterAndWithinTheBudget) {
  // Byte 8,000 falls inside "é" (bytes 7,999 and 8,000): the excerpt stops before it.
  auto sample = aggregate_sessions_sample({file("accent.jsonl", std::string(7999, 'a') + "\xc3\xa9" + "tail")}, 300000);
  // The header gives the size of the whole log, 7,999 + 2 + 4 = 8,005 bytes, not that of the
  // excerpt.
  EXPECT_EQ(sample, "\n\n===== session 1 (agent: codex, ref: accent.jsonl, date: 2024-02-29, 8005 bytes) =====\n" +
                        std::string(7999, 'a'));
  // A log whose header and excerpt would pass the budget ends the sample there.
  auto first = file("first.jsonl", std::string(600, 'f'));
  auto header = std::string("\n\n===== session 1 (agent: codex, ref: first.jsonl, date: 2024-02-29, 600 bytes) =====\n");
  // Ten bytes are left after the first log, too few for a second header.
  auto tight = aggregate_sessions_sample({first, file("second.jsonl", "s")}, header.size() + 600 + 10);
  EXPECT_EQ(tight, header + std::string(600, 'f'));
}

TEST_F(Sample, NothingTaken) {
  auto one = file("one.jsonl", std::string(600, 'o'));
  const std::string expected = "Could not read any session content from disk";
  EXPECT_EQ(testing::error_of([&] { aggregate_sessions_sample({one}, 0); }), expected);
  EXPECT_EQ(testing::error_of([&] { aggregate_sessions_sample({}, 300000); }), expected);
  // The first header alone does not fit: nothing is tried after it.
  EXPECT_EQ(testing::error_of([&] { aggregate_sessions_sample({one, file("two.jsonl", "x")}, 50); }), expected);
  // A log cut off inside a character, or invalid across the buffer's edge, is not UTF-8.
  EXPECT_EQ(testing::error_of([&] { aggregate_sessions_sample({file("cut.jsonl", "abc\xe2\x82")}, 300000); }),
            expected);
  // The buffer's edge lies at 1 MiB. The last byte before it opens a three-byte character, which
  // the "z" after 0x82 then breaks. This is far beyond the 8,000-byte excerpt, so the check must
  // cover the whole log.
  std::string across(1u << 20, 'z');
  across.back() = '\xe2';
  EXPECT_EQ(testing::error_of([&] { aggregate_sessions_sample({file("edge.jsonl", across + "\x82" + "z")}, 300000); }),
            expected);
  across += "\x82\xac";  // the same character whole, split by the buffer's edge
  EXPECT_NO_THROW(aggregate_sessions_sample({file("whole.jsonl", across)}, 300000));
}

}  // namespace
}  // namespace velto::skill_extraction
