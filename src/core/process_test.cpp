#include "core/process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <poll.h>
#include <thread>

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace {
// One poll failure on demand: this program's poll stands in front of the C library's.
std::atomic<bool> fail_next_poll{false};
}  // namespace

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
  if (fail_next_poll.exchange(false)) {
    errno = ENOMEM;
    return -1;
  }
  using Poll = int (*)(struct pollfd*, nfds_t, int);
  static const auto real = reinterpret_cast<Poll>(::dlsym(RTLD_NEXT, "poll"));
  return real(fds, count, timeout);
}

namespace velto::process {
namespace {

Spec sh(std::string script) { return {.program = "/bin/sh", .args = {"-c", std::move(script)}}; }

TEST(Process, LinesCwdEnvAndStdin) {
  testing::TempDir dir;
  Spec spec = sh("pwd; echo \"$VELTO_X\"; cat; printf tail");
  spec.cwd = dir.path();
  spec.env_overrides["VELTO_X"] = "set";
  spec.stdin_data = "from stdin\n";
  std::vector<std::string> lines;
  auto r = run(spec, {.on_stdout_line = [&](std::string_view l) { lines.emplace_back(l); }});
  EXPECT_TRUE(r.success());
  EXPECT_EQ(lines, (std::vector<std::string>{dir.path(), "set", "from stdin", "tail"}));
}

TEST(Process, ExplicitEnvironmentReplacesInherited) {
  ::setenv("VELTO_INHERITED", "yes", 1);
  Spec spec = sh("echo \"[$VELTO_INHERITED][$ONLY]\"");
  spec.env = std::map<std::string, std::string>{{"ONLY", "1"}, {"PATH", "/usr/bin:/bin"}};
  EXPECT_EQ(run(spec).out, "[][1]\n");
}

TEST(Process, StderrIsDrainedWhileStdoutIsRead) {
  // Far more stderr than a pipe holds: a runner that reads stdout only would hang.
  auto r = run(sh("head -c 1000000 /dev/zero >&2; echo done"));
  EXPECT_EQ(r.err.size(), 1000000u);
  EXPECT_EQ(r.out, "done\n");
}

TEST(Process, CappedStderrKeepsItsStartAndEnd) {
  // 20 MB of stderr between two marker lines; only the cap is kept, both markers survive.
  auto r = run(sh("echo first-line >&2; head -c 20000000 /dev/zero | tr '\\0' x >&2; "
                  "echo >&2; echo last-line >&2; echo out"),
               {.keep_stdout = false, .stderr_cap = 4096});
  EXPECT_LT(r.err.size(), 4096u + 100u);
  EXPECT_EQ(r.err.rfind("first-line\n", 0), 0u);
  EXPECT_NE(r.err.find("bytes of standard error dropped"), std::string::npos);
  EXPECT_EQ(r.err.substr(r.err.size() - 10), "last-line\n");
  EXPECT_TRUE(r.out.empty());
  // Under the cap nothing is marked.
  auto small = run(sh("printf 'a\\nb' >&2"), {.stderr_cap = 4096});
  EXPECT_EQ(small.err, "a\nb");
}

TEST(Process, APollFailureEndsAChildBlockedOnAFullPipe) {
  // The child writes more than a pipe holds and would wait for a reader for ever.
  auto child = Child::spawn(sh("head -c 1000000 /dev/zero; echo never"));
  fail_next_poll = true;
  auto r = child->communicate();
  EXPECT_FALSE(fail_next_poll);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_FALSE(r.success());
}

TEST(Process, TimeLimitKillsTheChild) {
  auto r = run(sh("sleep 30"), {.timeout = std::chrono::milliseconds(200)});
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
}

TEST(Process, ExitStatusSignalAndMissingProgram) {
  EXPECT_EQ(run(sh("exit 3")).exit_code, 3);
  EXPECT_THROW(run({.program = "velto-no-such-program"}), SpawnError);
  EXPECT_THROW(run({.program = "/nonexistent/bin"}), SpawnError);
}

TEST(Process, WriteToExitedChildIsBrokenPipeNotACrash) {
  std::signal(SIGPIPE, SIG_IGN);  // as the app does at start-up
  auto child = Child::spawn({.program = "/bin/true", .keep_stdin_open = true});
  child->wait();
  auto err = child->write_stdin(std::string(1 << 16, 'x'));
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(*err, std::make_error_code(std::errc::broken_pipe));
}

TEST(Process, InputTheChildNeverTookIsReported) {
  std::signal(SIGPIPE, SIG_IGN);
  // More than a pipe holds, to a child that exits without reading: the write fails.
  Spec spec = sh("exit 3");
  spec.stdin_data = std::string(1 << 20, 'x');
  auto r = run(spec);
  EXPECT_EQ(r.exit_code, 3);
  ASSERT_TRUE(r.stdin_error.has_value());
  EXPECT_EQ(*r.stdin_error, std::make_error_code(std::errc::broken_pipe));
  // A child that reads it all reports nothing.
  spec = sh("cat > /dev/null");
  spec.stdin_data = std::string(1 << 20, 'x');
  EXPECT_FALSE(run(spec).stdin_error.has_value());
}

TEST(Process, ChildrenGetDefaultSigpipe) {
  std::signal(SIGPIPE, SIG_IGN);
  // `yes` only stops when its reader goes away: with SIGPIPE still ignored it would spin.
  auto r = run(sh("yes | head -n 1"), {.timeout = std::chrono::seconds(10)});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, "y\n");
}

TEST(Process, KillEndsRunningChild) {
  auto child = Child::spawn(sh("sleep 30"));
  EXPECT_TRUE(child->running());
  child->kill();
  auto r = child->wait();
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_FALSE(child->running());
}

TEST(Process, LoginShellsAndStartFailures) {
  const char* saved = std::getenv("SHELL");
  std::string keep = saved ? saved : "";
  ::setenv("SHELL", "/usr/bin/fish", 1);
  EXPECT_EQ(login_shells(), (std::vector<std::string>{"/usr/bin/fish", "/bin/zsh", "/bin/bash"}));
  ::setenv("SHELL", "", 1);
  EXPECT_EQ(login_shells(), (std::vector<std::string>{"/bin/zsh", "/bin/bash"}));
  if (saved) ::setenv("SHELL", keep.c_str(), 1); else ::unsetenv("SHELL");
  EXPECT_FALSE(try_run({.program = "/nonexistent/program"}));
  auto r = try_run({.program = "/bin/sh", .args = {"-c", "echo hi"}}, {.timeout = std::chrono::seconds(10)});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "hi\n");
}

}  // namespace
}  // namespace velto::process
