/*
 * Exercises git detection, the command runner, the commit dates read through it and the language
 * of git's messages, all with real child processes in temporary folders. Detection is fed scripts
 * that act as login shells, so its cases do not depend on the machine's profile. The other tests
 * go through the process-wide configuration, which is why SHELL is set during static
 * initialisation, ahead of the first git command.
 */
#include "git/runner.h"

#include <cstdlib>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/text.h"
#include "git/dates.h"
#include "testing/scoped_env.h"
#include "testing/temp_home.h"

namespace velto::git {
namespace {
using testing::TempDir;

// The login shell's profile can take seconds to load here; tests find git through sh.
const bool kFastLoginShell = (::setenv("SHELL", "/bin/sh", 1), true);

// A fake login shell that prints `out` and exits with `code`.
std::string fake_shell(const TempDir& dir, const std::string& name, const std::string& out, int code = 0) {
  std::string path = dir / name;
  // The script ignores its arguments, so the probe text is never run. Single quotes and '%s' keep
  // newlines, percent signs and backslashes in the output as they are; the output itself must hold
  // no single quote.
  testing::write_file(path, "#!/bin/sh\nprintf '%s' '" + out + "'\nexit " + std::to_string(code) + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(GitLaunchConfig, ProbesShellsInOrderAndBuildsPath) {
  TempDir d;
  // An empty file is enough, since detection checks only that the path exists and never runs it.
  testing::write_file(d / "bin/git", "");
  const std::string git = d / "bin/git";
  struct Case {
    const char* what;
    std::vector<std::string> shells;
    std::optional<std::string> own;
    std::string program;
    std::optional<std::string> path;
  } cases[] = {
      {"missing shell skipped, next answers; git folder appended",
       {d / "nope", fake_shell(d, "a", git + "\n/usr/bin:/bin")}, "/own", git, "/usr/bin:/bin:" + d.path() + "/bin"},
      {"git folder already listed (trailing slash) is not appended",
       {fake_shell(d, "b", git + "\n" + d.path() + "/bin/:/bin")}, std::nullopt, git, d.path() + "/bin/:/bin"},
      {"git path that does not exist: bare git, the probe's PATH",
       {fake_shell(d, "c", "/no/git\n/x:/y")}, "/own", "git", "/x:/y"},
      {"empty lines are no answer; exit 1 is no answer; own PATH used",
       {fake_shell(d, "e", "\n"), fake_shell(d, "f", git + "\n/z", 1)}, "/own:/p", "git", "/own:/p"},
      {"nothing at all", {}, std::nullopt, "git", std::nullopt},
  };
  // Both parts are compared in each case, because a failed git path must not lose the PATH that
  // came with it, as the third case shows.
  for (const auto& c : cases) {
    auto cfg = detect_git_launch_config(c.shells, c.own);
    EXPECT_EQ(cfg.program, c.program) << c.what;
    EXPECT_EQ(cfg.path, c.path) << c.what;
  }
}

TEST(GitRunner, FixedFlagsLabelsAndErrors) {
  auto spec = git_command();
  // Has to be a fatal check: the next line would step past the end of a shorter list.
  ASSERT_GE(spec.args.size(), 10u);
  std::vector<std::string> head(spec.args.begin(), spec.args.begin() + 10);
  EXPECT_EQ(head, (std::vector<std::string>{"-c", "core.quotePath=false", "-c", "protocol.ext.allow=never", "-c",
                                             "protocol.file.allow=never", "-c", "protocol.https.allow=always", "-c",
                                             "protocol.ssh.allow=always"}));
  EXPECT_EQ(git_label({"-c", "commit.gpgsign=false", "commit", "-m", "x"}), "commit");
  EXPECT_EQ(git_label({"status"}), "status");
  TempDir d;
  try {
    // The folder is no repository, so git starts and then exits non-zero. Only the start of the
    // message is compared, since the rest is git's own text.
    run_git(d.path(), {"-c", "commit.gpgsign=false", "commit", "-m", "x"});
    FAIL() << "commit outside a repository succeeded";
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("git commit failed: ", 0), 0u) << e.what();
  }
  EXPECT_FALSE(git_stdout(d.path(), {"rev-parse", "HEAD"}));
}

TEST(GitRunner, RepositorySettingsCannotStartPrograms) {
  // A repository whose own configuration names a file-system monitor program: listing
  // commands must not run it.
  TempDir d;
  run_git(d.path(), {"init", "-q"});
  std::string marker = d / "ran";
  testing::write_file(d / "hook.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
  ::chmod((d / "hook.sh").c_str(), 0755);
  // Written to the repository's own configuration file, which the -c flag on each later command
  // line must outrank.
  run_git(d.path(), {"config", "core.fsmonitor", d / "hook.sh"});
  testing::write_file(d / "a.md", "x");
  // Status is a command that would consult the monitor, and the new file gives it something to
  // find. The marker exists only if the hook was run.
  EXPECT_TRUE(git_stdout(d.path(), {"status", "--porcelain"}));
  struct stat st{};
  EXPECT_NE(::stat(marker.c_str(), &st), 0) << "the repository's fsmonitor program ran";
}

// Builds a repository with commits at fixed author dates.
void commit_at(const std::string& repo, const std::string& date) {
  // Passes its own author, so the commit does not depend on the machine's git configuration. Both
  // dates are fixed. The fatal check at the end needs a void function and leaves only this helper,
  // not the calling test.
  process::Spec s = git_command();
  s.args.insert(s.args.end(), {"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "--allow-empty", "-m", "c"});
  s.cwd = repo;
  s.env_overrides["GIT_AUTHOR_DATE"] = date;
  s.env_overrides["GIT_COMMITTER_DATE"] = date;
  ASSERT_TRUE(process::run(s).success());
}

TEST(FileDates, OldestAndNewestCommitPerNoteWithExactPaths) {
  TempDir d;
  const auto& r = d.path();
  EXPECT_TRUE(get_all_file_dates(r).empty());  // not a repository
  run_git(r, {"init", "-q"});
  EXPECT_TRUE(get_all_file_dates(r).empty());  // no commit yet
  testing::write_file(d / "a.md", "1");
  testing::write_file(d / "q\"uote\\d.md", "1");
  testing::write_file(d / "img.png", "1");
  run_git(r, {"add", "-A"});
  commit_at(r, "2024-01-01T00:00:00+00:00");
  testing::write_file(d / "a.md", "2");
  run_git(r, {"add", "-A"});
  // Midnight at +01:00 is 23:00 UTC on 1 January, between the other two commits, so this date must
  // show up at neither end of the range for a.md.
  commit_at(r, "2024-01-02T00:00:00+01:00");
  testing::write_file(d / "a.md", "3");
  testing::write_file(d / "b.md", "3");
  run_git(r, {"add", "-A"});
  commit_at(r, "2024-01-03T00:00:00Z");
  auto dates = get_all_file_dates(r);
  // Three notes: a.md, b.md and the one with a quote and a backslash, whose name must arrive
  // unescaped. 1704067200 is the first commit, and 1704240000 is the third, 172800 seconds or two
  // days later.
  EXPECT_EQ(dates.size(), 3u);
  EXPECT_EQ(dates["a.md"], std::make_pair(std::int64_t{1704067200}, std::int64_t{1704240000}));
  EXPECT_EQ(dates["b.md"], std::make_pair(std::int64_t{1704240000}, std::int64_t{1704240000}));
  EXPECT_EQ(dates["q\"uote\\d.md"].first, 1704067200);
  EXPECT_FALSE(dates.count("img.png"));

  // The incremental form over the first commit gives the same map.
  auto first = git_stdout(r, {"rev-list", "--max-parents=0", "HEAD"});
  ASSERT_TRUE(first);
  std::string root_commit = text::trim(*first);
  FileDates base;
  // Only the root commit is logged, which gives a.md and the quoted name; img.png is no note, so
  // the size is two.
  read_log_dates(*git_stdout(r, {"log", "-z", "--name-only", "--format=COMMIT %aI", root_commit}), base);
  EXPECT_EQ(base.size(), 2u);
  // The range leaves out the root commit. The oldest date of a.md must therefore come from the
  // base and its newest from the range, while b.md comes from the range alone.
  auto merged = file_dates_since(r, root_commit + "..HEAD", base);
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, dates);
  // An unknown revision has to be reported as a failure rather than as the base map unchanged.
  EXPECT_FALSE(file_dates_since(r, "nonexistent..HEAD", base));
}

// Every git child reads and writes English, so that git's answers can be read by their
// words; the desktop's own language reaches git only when nobody stops it.
TEST(GitRunner, EveryGitChildSpeaksEnglish) {
  // The repository made here has no commits, so "git log" fails with a known sentence whose
  // language can be checked.
  TempDir d;
  testing::FrenchDesktop french;
  // Takes the description by value, so the added "log" does not reach the caller's copy, whose
  // arguments are compared further down.
  auto log_error = [&](process::Spec spec) {
    spec.args.push_back("log");
    spec.cwd = d.path();
    return text::utf8_lossy(process::run(spec).err);
  };
  ASSERT_TRUE(process::run({.program = "git", .args = {"init", "-q", d.path()}}).success());
  process::Spec plain{.program = "git"};
  // The control run: if plain git answers in English even under the French setting, the checks
  // below would pass without proving anything, so the test is skipped.
  if (log_error(plain).find("does not have any commits yet") != std::string::npos)
    GTEST_SKIP() << "this git has no French messages";
  EXPECT_NE(log_error(git_command()).find("does not have any commits yet"), std::string::npos);
  auto safe = plain_git_command({});
  EXPECT_EQ(std::vector<std::string>(safe.args.begin(), safe.args.end()), plain_git_safety_args());
  EXPECT_NE(log_error(safe).find("does not have any commits yet"), std::string::npos);
}

}  // namespace
}  // namespace velto::git
