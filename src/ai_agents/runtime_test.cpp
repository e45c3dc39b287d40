/*
 * Exercises the shared agent runner with real /bin/sh children and small files in temporary
 * folders, so pipes, exit codes and signals come from the system. Most stream tests go through
 * run_sh, which pairs a script with echo_adapter and returns the logged events beside the session
 * id; those that need another adapter, a throw or a second thread call run_ai_agent_json_stream
 * themselves. Some tests change process-wide state, namely an environment variable and the stop of
 * agent runs, and must undo it before they end.
 */
#include "ai_agents/runtime.h"

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "core/error.h"
#include "lib/shutdown.h"
#include "testing/agent_fakes.h"
#include "testing/temp_home.h"

namespace velto::ai_agents {
namespace {

using E = StreamEvent;
namespace stdfs = std::filesystem;

process::Spec sh(std::string script) { return {.program = "/bin/sh", .args = {"-c", std::move(script)}}; }

// A driver adapter that shows each value as a TextDelta of its compact JSON and takes
// "sid" as the session id.
DriverAdapter echo_adapter() {
  // The type and presence checks come before the lookup, so a bare 7 is still shown as text but
  // yields no session id.
  return {[](const Json& v) -> std::optional<std::string> {
            if (v.is_object() && v.contains("sid") && v["sid"].is_string()) return v["sid"].get<std::string>();
            return std::nullopt;
          },
          [](const Json& v, AgentRunContext& ctx) { ctx.send(E::text_delta(json::dump_compact(v))); },
          [](std::string_view err, std::string_view status) {
            // The brackets make an empty excerpt visible: a silent child gives "failed [] ...".
            return fmt::format("failed [{}] {}", stderr_excerpt(err), status);
          }};
}

struct Run {
  testing::EventLog log;
  std::string result;
};

// The sink writes into r.log, so r has to outlive the run. The name "pi" given to the context
// comes back as the model of the Completion event.
Run run_sh(const std::string& script) {
  Run r;
  AgentRunContext ctx(r.log.sink(), "pi");
  r.result = run_ai_agent_json_stream(sh(script), "pi", echo_adapter(), ctx);
  return r;
}

TEST(AgentRuntime, BuildPrompt) {
  EXPECT_EQ(build_prompt("do it", std::nullopt), "do it");
  EXPECT_EQ(build_prompt("do it", std::string(" \n\t ")), "do it");
  // Only the system prompt is trimmed; the spaces around the message must survive.
  EXPECT_EQ(build_prompt(" do it ", std::string("  be brief \n")),
            "System instructions:\nbe brief\n\nUser request:\n do it ");
}

TEST(AgentRuntime, ParseJsonLine) {
  EXPECT_EQ(parse_json_line("   ").kind, LineOutcome::Kind::Skip);
  EXPECT_EQ(parse_json_line("plain words").kind, LineOutcome::Kind::Skip);
  // A bare number is a full JSON value, and the "\r" left by a CRLF line end must not spoil it.
  auto n = parse_json_line(" 42\r");
  ASSERT_EQ(n.kind, LineOutcome::Kind::Value);
  EXPECT_EQ(n.value, 42);
  // The byte 0xFF cannot occur in UTF-8, so this is a read error and not the mere skip that other
  // non-JSON text gets.
  auto bad = parse_json_line("\xff{}");
  EXPECT_EQ(bad.kind, LineOutcome::Kind::ReadError);
  EXPECT_EQ(bad.error, "Read error: stream did not contain valid UTF-8");
}

TEST(AgentRuntime, AgentPathAppendsToolFoldersOnce) {
  testing::TempHome home;
  auto h = home.path();
  process::Spec spec{.program = "/opt/homebrew/bin/claude"};
  // Giving the child its own PATH keeps the expected list independent of the machine that runs the
  // test.
  spec.env = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}};
  configure_agent_command_environment(spec, spec.program);
  // /opt/homebrew/bin stands here once, in the place of the program's folder, and is not repeated
  // among the system folders at the end.
  std::string expected = "/usr/bin:/bin:/opt/homebrew/bin";
  for (auto rel : {".local/bin", ".local/share/mise/shims", ".asdf/shims", ".npm-global/bin", ".npm/bin", ".bun/bin",
                   ".linuxbrew/bin", "AppData/Roaming/npm", "AppData/Local/pnpm", "scoop/shims"})
    expected += ":" + h + "/" + rel;
  expected += ":/usr/local/bin:/home/linuxbrew/.linuxbrew/bin";
  EXPECT_EQ(spec.env_overrides["PATH"], expected);

  // A trailing "/" or doubled "/" is the same folder; a bare program adds no folder.
  process::Spec bare{.program = "claude"};
  bare.env = std::map<std::string, std::string>{{"PATH", "/usr/local//bin/:/bin"}};
  configure_agent_command_environment(bare, "claude");
  auto path = *bare.env_overrides["PATH"];
  EXPECT_EQ(path.find(":/usr/local/bin"), std::string::npos);
  // Searching backwards from position 0 is a prefix test. The inherited entries keep their odd
  // spelling, and the first added folder follows them directly.
  EXPECT_EQ(path.rfind("/usr/local//bin/:/bin:" + h + "/.local/bin:", 0), 0u);
}

TEST(AgentRuntime, ExecutableCandidates) {
  testing::TempDir dir;
  testing::write_file(dir / "plain", "x");
  ::chmod((dir / "plain").c_str(), 0644);
  testing::write_file(dir / "tool", "#!/bin/sh\n");
  ::chmod((dir / "tool").c_str(), 0755);
  stdfs::create_directory(dir / "folder");
  // A folder usually carries execute bits too, so it is the regular-file check that passes over
  // it.
  EXPECT_EQ(find_executable_binary_candidate({dir / "missing", dir / "folder", dir / "tool"}, "Claude CLI"),
            dir / "tool");
  try {
    find_executable_binary_candidate({dir / "missing", dir / "plain"}, "Claude CLI");
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()), "Claude CLI binary found at " + (dir / "plain") +
                                         " but it is not executable. Fix the file permissions or reinstall the CLI.");
  }
  // With no candidate present the result is empty instead of an error; the throw above needs a
  // file that exists.
  EXPECT_FALSE(find_executable_binary_candidate({dir / "missing", dir / "gone"}, "Claude CLI"));
}

TEST(AgentRuntime, VersionForBinary) {
  testing::TempDir dir;
  // The exit code comes from CODE in the environment the child inherits, 0 when unset, so one
  // script serves both the success and the failure case.
  testing::write_file(dir / "v", "#!/bin/sh\nprintf '\\n 2.1.0 \\n\\n'\nexit ${CODE:-0}\n");
  ::chmod((dir / "v").c_str(), 0755);
  EXPECT_EQ(version_for_binary(dir / "v"), "2.1.0");
  ::setenv("CODE", "1", 1);
  // The script prints the same version as before, but exit code 1 makes the output worthless.
  EXPECT_FALSE(version_for_binary(dir / "v"));
  ::unsetenv("CODE");
  EXPECT_FALSE(version_for_binary(dir / "none"));
}

TEST(AgentRuntime, StatusTextAndStderrExcerpt) {
  process::Result exited;
  exited.exit_code = 2;
  EXPECT_EQ(exit_status_text(exited), "exit status: 2");
  process::Result killed;
  killed.signal = SIGKILL;
  EXPECT_EQ(exit_status_text(killed), "signal: 9 (SIGKILL)");
  // The blank line counts as the third one: "a", "b" and "" joined by "\n" give "a\nb\n", and "c"
  // is already past the limit.
  EXPECT_EQ(stderr_excerpt("a\r\nb\n\nc\nd"), "a\nb\n");
  EXPECT_EQ(stderr_excerpt("one"), "one");
}

TEST(AgentRuntime, StreamDispatchesLinesThenClosesTheRun) {
  // Of five lines the blank one and the plain words leave no event, so 7 is event 1. The last line
  // has no newline and must still be delivered, since it carries the final id.
  auto r = run_sh(R"(echo '{"sid":"s1"}'; echo; echo 'not json'; echo 7; printf '{"sid":"s2"}')");
  EXPECT_EQ(r.log.kinds(), "TextDelta,TextDelta,TextDelta,Completion,Done");
  EXPECT_EQ(r.log.events[1].text, "7");
  EXPECT_EQ(r.log.events[3].model, "pi");
  EXPECT_EQ(r.result, "s2");
  // An empty session id after s1 wins too.
  EXPECT_EQ(run_sh(R"(echo '{"sid":"s1"}'; echo '{"sid":""}')").result, "");
}

TEST(AgentRuntime, FailedExitsAndSignalsBecomeErrorEvents) {
  auto r = run_sh("echo 'a\nb\nc\nd' >&2; exit 2");
  EXPECT_EQ(r.log.kinds(), "Error,Completion,Done");
  EXPECT_EQ(r.log.events[0].message, "failed [a\nb\nc] exit status: 2");
  EXPECT_EQ(r.result, "");
  auto k = run_sh("kill -9 $$");
  EXPECT_EQ(k.log.events[0].message, "failed [] signal: 9 (SIGKILL)");
}

TEST(AgentRuntime, InvalidUtf8EndsReadingWithOneError) {
  // The shell's printf turns \377 into the byte 0xFF. The id "b" after it must stay unread, and as
  // the script exits with 0, the single Error is the read error.
  auto r = run_sh(R"(echo '{"sid":"a"}'; printf '\377\n'; echo '{"sid":"b"}')");
  EXPECT_EQ(r.log.kinds(), "TextDelta,Error,Completion,Done");
  EXPECT_EQ(r.log.events[1].message, "Read error: stream did not contain valid UTF-8");
  EXPECT_EQ(r.result, "a");
}

TEST(AgentRuntime, StartFailuresThrowWithoutEvents) {
  // Both failures below share this log, so the last check covers them together.
  testing::EventLog log;
  AgentRunContext ctx(log.sink(), "gemini");
  try {
    run_ai_agent_json_stream({.program = "/nonexistent/gemini"}, "gemini", echo_adapter(), ctx);
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Failed to start gemini: the CLI or one of its runtime dependencies was "
                                          "not found. If it was installed with Homebrew, make sure "
                                          "/opt/homebrew/bin or /usr/local/bin contains the CLI and Node.js, then "
                                          "restart Velto. Details: No such file or directory",
                                          0),
              0u);
  }
  testing::TempDir dir;
  // This file exists but lacks execute permission, which gives another system error, and so
  // another message, than the missing program above.
  testing::write_file(dir / "noexec", "x");
  ::chmod((dir / "noexec").c_str(), 0644);
  try {
    run_ai_agent_json_stream({.program = dir / "noexec"}, "gemini", echo_adapter(), ctx);
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Failed to spawn gemini: Permission denied", 0), 0u);
  }
  EXPECT_TRUE(log.events.empty());
}

TEST(AgentRuntime, HugeStderrNeitherStallsNorGrowsPastTheCap) {
  // 50 MB of stderr with an authentication hint at the very end, then stdout.
  auto r = run_sh("head -c 50000000 /dev/zero | tr '\\0' e >&2; echo >&2; echo 'Error: not logged in' >&2; "
                  "echo '{\"sid\":\"x\"}'; exit 1");
  // The JSON line is written after all 50 MB of standard error, so it can arrive only if that pipe
  // is drained meanwhile; otherwise the child would block on a full pipe.
  EXPECT_EQ(r.log.kinds(), "TextDelta,Error,Completion,Done");
  auto adapter = echo_adapter();
  std::string kept;
  // Replacing the formatter is how the test gets at the whole kept text, where echo_adapter would
  // show three lines of it.
  adapter.format_error = [&](std::string_view err, std::string_view) {
    kept = std::string(err);
    return std::string("x");
  };
  testing::EventLog log;
  AgentRunContext ctx(log.sink(), "pi");
  run_ai_agent_json_stream(sh("head -c 50000000 /dev/zero | tr '\\0' e >&2; echo >&2; echo 'not logged in' >&2; "
                              "exit 1"),
                           "pi", adapter, ctx);
  EXPECT_LE(kept.size(), kAgentStderrCap + 100);
  // The hint comes after about 48 times the cap, so it is found only if the end of the text is
  // kept as well as the start.
  EXPECT_NE(kept.find("not logged in"), std::string::npos);
}

TEST(AgentRuntime, PrivateRunFolders) {
  std::string path;
  {
    PrivateRunDir dir("velto-test-run-", "Failed to create");
    path = dir.path();
    // lstat does not follow links, so the mode checked is that of the path itself.
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(stdfs::path(path).filename().string().size(), std::string("velto-test-run-").size() + 6);
    // A file inside makes the removal at the end of this scope deal with a folder that is not
    // empty.
    testing::write_file(path + "/f", "x");
    EXPECT_NO_THROW(require_private_folder(path, "Failed"));
  }
  EXPECT_FALSE(stdfs::exists(path));

  // A folder somebody else prepared (open mode, or a link) is refused.
  testing::TempDir tmp;
  stdfs::create_directory(tmp / "open");
  ::chmod((tmp / "open").c_str(), 0755);
  EXPECT_THROW(require_private_folder(tmp / "open", "Failed to create Pi agent directory"), CommandError);
  stdfs::create_directory(tmp / "real");
  ::chmod((tmp / "real").c_str(), 0700);
  // The target has mode 0700 and is no link, so the refusal must come from the link.
  stdfs::create_directory_symlink(tmp / "real", tmp / "link");
  EXPECT_THROW(require_private_folder(tmp / "link", "Failed"), CommandError);
  EXPECT_NO_THROW(require_private_folder(tmp / "fresh", "Failed"));
}

TEST(AgentRuntime, QuittingStopsAndReapsRunningAgents) {
  testing::TempDir dir;
  std::string pidfile = dir / "pid";
  testing::EventLog log;
  std::thread runner([&] {
    AgentRunContext ctx(log.sink(), "pi");
    // exec keeps the process id, so the number in the file is that of the sleeping child. The
    // sleep far outlasts the test unless it is stopped.
    run_ai_agent_json_stream(sh("echo $$ > " + pidfile + "; exec sleep 60"), "pi", echo_adapter(), ctx);
  });
  // Bounded for a loaded machine; the wait ends as soon as the agent has started.
  for (int i = 0; i < 3000 && (running_agent_children() == 0 || testing::read_file(pidfile).empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(running_agent_children(), 1u);
  pid_t pid = std::stoi(testing::read_file(pidfile));
  lib::run_shutdown_steps();  // what the shell does when the application quits
  runner.join();
  EXPECT_EQ(running_agent_children(), 0u);
  // Signal 0 only probes for the process. An unreaped child would still be found, so a failure
  // here shows it was waited for.
  EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
  EXPECT_EQ(log.kinds(), "Error,Completion,Done");
  // The stop outlasts this test, and later runs in the same process would be killed at once
  // without this call.
  allow_agent_runs_again();
}

}  // namespace
}  // namespace velto::ai_agents
