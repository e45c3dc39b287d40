/*
 * Tests the evidence readers against real git repositories and real file trees, with the log
 * parser also fed by hand. The link is written directly to its file, so the link time is fixed,
 * and commits and modification times are placed around it. The git cases form one table: each
 * prepares a folder, returns the start commit for the link and states the expected summary. The
 * file tests share a fixture that writes files at offsets from the link and scans the folder.
 */
#include "mission_work_link/evidence.h"

#include <filesystem>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/text.h"
#include "git/runner.h"
#include "mission_cycle/error.h"
#include "mission_work_link/work_link.h"
#include "testing/errors.h"
#include "testing/temp_home.h"
#include "testing/vault_fixture.h"

namespace velto::mission_work_link {
namespace {

using testing::commit_all;
using testing::git_in;
using testing::write_file;
namespace stdfs = std::filesystem;

constexpr const char* kId = "msn_test1";
// 2026-01-01T00:00:00Z
constexpr long long kLinked = 1767225600;

// Git ends the hash with a newline, which must not get into the link.
std::string head_of(const std::string& repo) { return text::trim(*git::git_stdout(repo, {"rev-parse", "HEAD"})); }

// Writes the mission's link by hand, so that the link time is the test's.
void link(const std::string& vault, const std::string& folder, std::optional<std::string> start,
          const std::string& linked_at = "2026-01-01T00:00:00+00:00") {
  WorkLink l{kId, folder, linked_at, std::move(start), std::nullopt, std::nullopt, true};
  write_file(work_link_path(vault, kId), json::dump_pretty(to_json(l)));
}

TEST(WorkLog, ParsesHeadersAndCountLines) {
  // The literals are split after each \x1e and \x1f because a hex escape takes in all hex digits
  // that follow: the "a" of "aaa" would become part of it. The time has spaces around it, the
  // first header has a surplus field and a "\r", and the second has no subject.
  auto log = parse_work_log(
      "3\t1\tbefore-any-header.txt\n"
      "\x1e" "aaa\x1f" "a1\x1f" " 1767229200 \x1f" "Add parser\x1f" "extra\r\n"
      "\n"
      "10\t2\tsrc/a.rs\n"
      "-\t-\tlogo.png\n"
      "1\t1\t  \n"
      "x\t\tsrc/{old => new}.rs\n"
      "\x1e" "bbb\x1f" "b1\x1f" "soon\n"
      "5\t0\tsrc/a.rs\n"
      "7\n");
  ASSERT_EQ(log.commits.size(), 2u);
  EXPECT_EQ(log.commitsCount, 2u);
  EXPECT_EQ(json::dump_compact(to_json(log.commits[0])),
            R"({"sha":"aaa","shortSha":"a1","message":"Add parser","timestamp":1767229200})");
  // Missing fields are empty, an unreadable time is 0.
  EXPECT_EQ(json::dump_compact(to_json(log.commits[1])), R"({"sha":"bbb","shortSha":"b1","message":"","timestamp":0})");
  // Distinct paths, renames as written; blank paths and lines without a path ignored.
  EXPECT_EQ(log.filesChanged, 4u);
  // 18 is 3 + 10 + 5 and the removed lines are 1 + 2. The line before any header counts; the one
  // with a blank path does not, nor do "-" and "x".
  EXPECT_EQ(log.linesAdded, 18u);
  EXPECT_EQ(log.linesRemoved, 3u);

  // With room for one commit, the second is counted but not listed, and the count line after it
  // still adds to the totals.
  WorkLogParser keep_one(1);
  for (auto l : {"\x1e" "a\x1f" "a\x1f" "1\x1f" "x", "\x1e" "b\x1f" "b\x1f" "2\x1f" "y", "1\t1\tf"}) keep_one.line(l);
  auto kept = keep_one.finish();
  EXPECT_EQ(kept.commits.size(), 1u);
  EXPECT_EQ(kept.commitsCount, 2u);
  EXPECT_EQ(kept.linesAdded, 1u);
}

// An hour on the day of the link, in UTC: at(2) is kLinked + 7200.
std::string at(int hours) { return "2026-01-01T" + fmt::format("{:02}", hours) + ":00:00Z"; }

TEST(WorkSummaryTest, ReadsTheGitEvidenceOfRealRepositories) {
  // `count` covers all commits found and `listed` those returned; they differ once there are more
  // than 50.
  struct Expect {
    WorkBaseline baseline;
    bool is_git;
    std::uint64_t count, listed, files, added, removed;
    bool uncommitted;
    std::optional<std::int64_t> last;
  };
  struct Case {
    const char* name;
    // Prepares the work folder and answers the link's start commit; may change the
    // link's folder.
    std::function<std::optional<std::string>(std::string& work)> setup;
    Expect expect;
  };
  // Dated the day before the link, so a search by link time leaves this commit out.
  auto one_commit = [](const std::string& w) {
    git_in(w, {"init", "-q"});
    write_file(w + "/a.txt", "a\n");
    commit_all(w, "start", "2025-12-31T10:00:00Z");
  };
  const Case cases[] = {
      {"still descending, nothing new",
       [&](std::string& w) -> std::optional<std::string> {
         one_commit(w);
         // The start commit is HEAD itself: it counts as its own ancestor, and the range after it
         // is empty.
         return head_of(w);
       },
       {WorkBaseline::StartCommit, true, 0, 0, 0, 0, 0, false, std::nullopt}},
      {"start commit dropped by a rebase",
       [&](std::string& w) -> std::optional<std::string> {
         one_commit(w);
         write_file(w + "/b.txt", "b\n");
         commit_all(w, "dropped", "2025-12-31T11:00:00Z");
         auto start = head_of(w);
         // Takes the start commit out of HEAD's history. The commit made next is found by its
         // date, and the one from the day before the link is not.
         git_in(w, {"reset", "-q", "--hard", "HEAD~1"});
         write_file(w + "/c.txt", "c\nc\n");
         commit_all(w, "after", at(2));
         return start;
       },
       {WorkBaseline::Moved, true, 1, 1, 1, 2, 0, false, kLinked + 7200}},
      {"an unrelated branch checked out",
       [&](std::string& w) -> std::optional<std::string> {
         one_commit(w);
         auto start = head_of(w);
         // An orphan branch shares no history with the start commit. The old files are removed so
         // that the new commit holds just o.txt.
         git_in(w, {"checkout", "-q", "--orphan", "other"});
         git_in(w, {"rm", "-q", "-rf", "."});
         write_file(w + "/o.txt", "o\n");
         commit_all(w, "orphan", at(3));
         return start;
       },
       {WorkBaseline::Moved, true, 1, 1, 1, 1, 0, false, kLinked + 10800}},
      {"made a repository after linking",
       [&](std::string& w) -> std::optional<std::string> {
         one_commit(w);
         write_file(w + "/b.txt", "b\n");
         commit_all(w, "later", at(1));
         // No start commit could be recorded, so the link time decides: of the two commits, only
         // "later" is counted.
         return std::nullopt;
       },
       {WorkBaseline::Moved, true, 1, 1, 1, 1, 0, false, kLinked + 3600}},
      {"a repository without commits",
       [&](std::string& w) -> std::optional<std::string> {
         // There is no HEAD to read a log from, so the totals stay 0, yet the folder is still
         // reported as a repository.
         git_in(w, {"init", "-q"});
         return std::nullopt;
       },
       {WorkBaseline::Moved, true, 0, 0, 0, 0, 0, false, std::nullopt}},
      {"a subfolder reports the whole repository",
       [&](std::string& w) -> std::optional<std::string> {
         one_commit(w);
         write_file(w + "/sub/s.txt", "s\n");
         commit_all(w, "sub", at(1));
         auto start = head_of(w);
         write_file(w + "/top.txt", "t\n");
         commit_all(w, "outside the subfolder", at(2));
         // The link points below the top of the repository, while the one commit since the start
         // touches a file outside that subfolder. It must be counted all the same.
         w += "/sub";
         return start;
       },
       {WorkBaseline::StartCommit, true, 1, 1, 1, 1, 0, false, kLinked + 7200}},
      {"60 commits",
       [&](std::string& w) -> std::optional<std::string> {
         one_commit(w);
         auto start = head_of(w);
         std::string content;
         for (int i = 1; i <= 60; ++i) {
           // Each commit adds one line to the same file, which gives 60 added lines on one path.
           content += "line\n";
           write_file(w + "/f.txt", content);
           // One commit a minute from 01:01; i = 60 carries over to 02:00, which is the expected
           // last activity, kLinked + 7200.
           commit_all(w, "c" + std::to_string(i), fmt::format("2026-01-01T{:02}:{:02}:00Z", 1 + i / 60, i % 60));
         }
         return start;
       },
       // The totals cover all 60, not only the 50 listed.
       {WorkBaseline::StartCommit, true, 60, 50, 1, 60, 0, false, kLinked + 7200}},
      {"a binary change and one path in several commits",
       [&](std::string& w) -> std::optional<std::string> {
         one_commit(w);
         auto start = head_of(w);
         // The length is given because the "\0" would otherwise end the string at once. Git shows
         // "-" for both counts of such a file.
         write_file(w + "/logo.bin", std::string("\0\1\2", 3));
         commit_all(w, "binary", at(1));
         write_file(w + "/a.txt", "a\nb\n");
         commit_all(w, "again", at(2));
         // Going from a, b to c removes two lines and adds one. With the line added before, that
         // is +2 / -2, on two distinct paths with the binary file.
         write_file(w + "/a.txt", "c\n");
         commit_all(w, "and again", at(3));
         return start;
       },
       {WorkBaseline::StartCommit, true, 3, 3, 2, 2, 2, false, kLinked + 10800}},
      {"only untracked files",
       [&](std::string& w) -> std::optional<std::string> {
         one_commit(w);
         // Never added to git, so it changes no commit count and shows up in the uncommitted flag
         // alone.
         write_file(w + "/new.txt", "n\n");
         return head_of(w);
       },
       {WorkBaseline::StartCommit, true, 0, 0, 0, 0, 0, true, std::nullopt}},
      {"a removed folder",
       [&](std::string& w) -> std::optional<std::string> {
         // The folder is never created, which looks the same to the reader as one that was
         // removed.
         w += "/gone";
         return std::nullopt;
       },
       {WorkBaseline::Missing, false, 0, 0, 0, 0, 0, false, std::nullopt}},
      {"not a repository",
       [&](std::string& w) -> std::optional<std::string> {
         write_file(w + "/x.txt", "x\n");
         return std::nullopt;
       },
       {WorkBaseline::NoGit, false, 0, 0, 0, 0, 0, false, std::nullopt}},
      {"a start commit that is an option",
       [&](std::string& w) -> std::optional<std::string> {
         one_commit(w);
         write_file(w + "/b.txt", "b\n");
         commit_all(w, "later", at(1));
         // Not a hash, so it must not reach git's command line; the summary falls back to the link
         // time.
         return std::string("--help");
       },
       {WorkBaseline::Moved, true, 1, 1, 1, 1, 0, false, kLinked + 3600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir vault, dir;
    std::string work = dir.path();
    // Has to run before the link is written: it makes the start commit and may change `work`.
    auto start = c.setup(work);
    link(vault.path(), work, start);
    auto s = work_summary(vault.path(), kId);
    ASSERT_TRUE(s);
    const auto& e = c.expect;
    EXPECT_EQ(to_string(s->baseline), to_string(e.baseline));
    EXPECT_EQ(s->isGitRepo, e.is_git);
    EXPECT_EQ(s->commitsCount, e.count);
    EXPECT_EQ(s->commits.size(), e.listed);
    EXPECT_EQ(s->filesChanged, e.files);
    EXPECT_EQ(s->linesAdded, e.added);
    EXPECT_EQ(s->linesRemoved, e.removed);
    EXPECT_EQ(s->lastActivityAt, e.last);
    if (e.count == 60) {
      EXPECT_EQ(s->commits.front().message, "c60");
      // 50 of the 60 are listed, newest first, so the oldest one shown is 60 - 50 + 1 = 11.
      EXPECT_EQ(s->commits.back().message, "c11");
    }
    EXPECT_EQ(s->hasUncommittedChanges, e.uncommitted);
    EXPECT_EQ(s->missionId, kId);
    EXPECT_EQ(s->workPath, work);
  }
}

TEST(WorkSummaryTest, NothingWithoutALinkAndTheReadersErrorForABadOne) {
  testing::TempDir vault;
  EXPECT_FALSE(work_summary(vault.path(), kId));
  EXPECT_FALSE(file_activity(vault.path(), kId));
  // The record lacks `localOnly`. The folder does not exist either, but the link is read first, so
  // its error is the one reported.
  write_file(work_link_path(vault.path(), kId), R"({"missionId":"msn_test1","workPath":"/w","linkedAt":"t"})");
  // The "+" turns each lambda into a plain function pointer; without it the three would have
  // different types and could not share one list.
  for (auto* f : {+[](const std::string& v) { (void)work_summary(v, kId); },
                  +[](const std::string& v) { (void)file_activity(v, kId); },
                  +[](const std::string& v) { (void)ai_sessions(v, kId); }}) {
    auto error = testing::error_of<mission_cycle::CycleError>([&] { f(vault.path()); });
    EXPECT_EQ(error.rfind("missing field `localOnly`", 0), 0u) << error;
  }
}

// `work` is initialised from `dir`, so `dir` must be declared before it. A test may point `work`
// elsewhere before it adds files or scans.
struct Activity : ::testing::Test {
  testing::TempDir vault, dir;
  std::string work = dir.path();
  // A file modified `offset` seconds after the link.
  void file(const std::string& rel, long long offset = 60) {
    write_file(work + "/" + rel, "x");
    // Set after the write, which stamps the file with the current time.
    testing::set_mtime(work + "/" + rel, kLinked + offset);
  }
  // Writes the link again on each call, so one test can scan the same files under several link
  // times.
  WorkFileActivity scan(const std::string& linked_at = "2026-01-01T00:00:00+00:00") {
    link(vault.path(), work, std::nullopt, linked_at);
    auto a = file_activity(vault.path(), kId);
    EXPECT_TRUE(a);
    // EXPECT does not stop the test, so an empty result is replaced with a default record and not
    // dereferenced.
    return a ? *a : WorkFileActivity{};
  }
  static std::vector<std::string> paths(const WorkFileActivity& a) {
    std::vector<std::string> out;
    for (const auto& e : a.recentFiles) out.push_back(e.path);
    return out;
  }
};

TEST_F(Activity, StopsAfterTenThousandFiles) {
  // Runs through 10000 inclusive, which makes 10001 files, one above the cap. They are spread over
  // 20 folders, each created by one of the first 20 rounds.
  for (int i = 0; i <= 10000; ++i) {
    auto name = work + "/d" + std::to_string(i % 20) + "/f" + std::to_string(i);
    if (i < 20) stdfs::create_directories(stdfs::path(name).parent_path());
    std::FILE* f = std::fopen(name.c_str(), "w");
    ASSERT_TRUE(f) << name;
    std::fclose(f);
  }
  // The files keep the time they were written, so an early link time makes all of them active.
  auto a = scan("2000-01-01T00:00:00+00:00");
  EXPECT_EQ(a.scannedFiles, 10000u);
  EXPECT_TRUE(a.scanLimited);
  EXPECT_EQ(a.activeFilesCount, 10000u);
  EXPECT_EQ(a.recentFiles.size(), 12u);
}

TEST_F(Activity, PrunesHiddenAndBuildFoldersAtAnyDepthButNotFilesSoNamed) {
  // None of these may be counted: each is below a pruned folder or has a name with a leading dot
  // somewhere in its path.
  for (auto rel : {"node_modules/x.js", "a/b/node_modules/y.js", "a/.git/HEAD", ".hidden/w.txt", "a/.env",
                   "a/build/out.o", "a/dist/app.js", "a/target/debug/bin", "a/b/target/t"})
    file(rel);
  // A file with the name of a pruned folder is kept, and so is the "Dist" folder below, as names
  // are compared by case.
  file("build");
  file("a/b/c/deep.txt");
  file("Dist/kept.txt");
  testing::TempDir outside;
  write_file(outside / "linked.txt", "x");
  // Neither link is followed below the work folder: the linked folder is not entered, and the
  // linked file is not counted as a file.
  stdfs::create_directory_symlink(outside.path(), work + "/link-out");
  stdfs::create_symlink(outside / "linked.txt", work + "/file-link");
  auto a = scan();
  EXPECT_EQ(a.scannedFiles, 3u);
  EXPECT_FALSE(a.scanLimited);
  // All three have the same time, so the order is by bytes, where "D" sorts before "a".
  EXPECT_EQ(paths(a), (std::vector<std::string>{"Dist/kept.txt", "a/b/c/deep.txt", "build"}));
  EXPECT_TRUE(a.detected);
  EXPECT_EQ(a.lastActivityAt, kLinked + 60);
}

TEST_F(Activity, WalksAHiddenOrLinkedWorkFolderItself) {
  // The name filter applies to what lies below the work folder, not to the folder the user linked;
  // `.cache` inside it is still skipped.
  work = dir / ".config";
  file("settings.json");
  file(".cache/skipped");
  EXPECT_EQ(paths(scan()), std::vector<std::string>{"settings.json"});
  work = dir / "linked";
  // As the root of the walk a linked folder is entered, unlike one found during the walk.
  stdfs::create_directory_symlink(dir / ".config", work);
  EXPECT_EQ(paths(scan()), std::vector<std::string>{"settings.json"});
}

TEST_F(Activity, OrdersByTimeThenPathAndCountsUtcDays) {
  // Three files share a time, and "a" comes before "a.txt" because it is its prefix.
  file("b", 100);
  file("a.txt", 100);
  file("a", 100);
  file("z", 86400 * 2);
  file("old", -1);         // before the link
  file("late-night", 86399);  // the link's day, 23:59:59 UTC
  auto a = scan();
  EXPECT_EQ(paths(a), (std::vector<std::string>{"z", "late-night", "a", "a.txt", "b"}));
  EXPECT_EQ(a.activeFilesCount, 5u);
  // The link falls on midnight UTC, so offsets 100 and 86399 are one day and two days later is the
  // second.
  EXPECT_EQ(a.activeDaysCount, 2u);
  // The file from before the link is scanned but not active, hence 6 against 5.
  EXPECT_EQ(a.scannedFiles, 6u);
}

TEST_F(Activity, LinkTimeBoundsBySecondWithAnyOffset) {
  file("at-the-link", 0);
  file("before-1970", 0);
  // One day before 1970. Its time is raised to 0, still far below any bound that a readable link
  // time gives.
  testing::set_mtime(work + "/before-1970", -86400);
  struct Case {
    std::string linked_at;
    std::vector<std::string> active;
  };
  // The bound is rounded up to a whole second: 00:00:00.001 becomes one second after kLinked and
  // excludes a file at kLinked, while 23:59:59.999 becomes kLinked itself and includes it.
  const Case cases[] = {
      {"2026-01-01T00:00:00+00:00", {"at-the-link"}},
      {"2026-01-01T01:00:00+01:00", {"at-the-link"}},
      // A fraction puts the link after the start of its second.
      {"2026-01-01T00:00:00.001+00:00", {}},
      {"2025-12-31T23:59:59.999Z", {"at-the-link"}},
      // No lower bound: every file, the one before 1970 at 0.
      {"yesterday", {"at-the-link", "before-1970"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linked_at);
    auto a = scan(c.linked_at);
    EXPECT_EQ(paths(a), c.active);
    EXPECT_EQ(a.detected, !c.active.empty());
    if (c.active.size() == 2) {
      // The older file sorts last, and its negative time is reported as 0.
      EXPECT_EQ(a.recentFiles.back().modifiedAt, 0);
    }
  }
}

TEST_F(Activity, AMissingFolderGivesTheEmptyRecord) {
  // The link exists although its folder does not, so the answer is a record and not nothing.
  work = dir / "gone";
  auto a = scan();
  EXPECT_EQ(json::dump_compact(to_json(a)),
            json::dump_compact(to_json(empty_file_activity(kId, work))));
  // Pins the exact text as well: the order of the keys, and null for the missing activity time.
  EXPECT_EQ(json::dump_compact(to_json(a)),
            R"({"missionId":"msn_test1","workPath":")" + work +
                R"(","detected":false,"activeDaysCount":0,"activeFilesCount":0,"recentFiles":[],"lastActivityAt":null,"scannedFiles":0,"scanLimited":false})");
}

}  // namespace
}  // namespace velto::mission_work_link
