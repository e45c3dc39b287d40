/*
 * Drives the pi driver end to end against a fake pi program, and its line and error rules
 * directly. FakeAgents supplies a home, a vault and a fake program that replays a fixture file and
 * records the arguments, environment and configuration it was given. The run tests go through the
 * common dispatcher and compare those records and the logged events with exact values. The
 * discovery tests take the fake away and put small scripts in chosen places to see which one is
 * found.
 */
#include "ai_agents/drivers/pi_cli.h"

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ai_agents/dispatch.h"
#include "core/error.h"
#include "testing/agent_fakes.h"

namespace velto::pi_cli {
namespace {

using ai_agents::AiAgentPermissionMode;
using E = ai_agents::StreamEvent;
namespace stdfs = std::filesystem;

// Leaves permission_mode unset; the first run test shows that such a request ends up in safe mode,
// with the --tools list.
ai_agents::AiAgentStreamRequest request(const testing::FakeAgents& fx, std::string message = "Tidy the inbox") {
  ai_agents::AiAgentStreamRequest r;
  r.agent = "pi";
  r.message = std::move(message);
  r.vault_path = fx.vault();
  return r;
}

// Spells the file out byte for byte with its keys in alphabetical order, so a change in key order
// or spacing fails the comparison.
std::string expected_config(const testing::FakeAgents& fx) {
  return R"({"mcpServers":{"velto":{"args":[")" + fx.mcp_script() +
         R"("],"command":"node","directTools":true,"env":{"VAULT_PATH":")" + fx.vault() +
         R"(","WS_UI_PORT":"9711"},"lifecycle":"lazy"}},"settings":{"idleTimeout":10,"toolPrefix":"none"}})";
}

TEST(PiRun, EventsConfigurationAndCommand) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("pi.jsonl"));
  testing::EventLog log;
  EXPECT_EQ(ai_agents::run_ai_agent_stream(request(fx), log.sink()), "pi-s1");
  // The seventh event is the Completion, whose duration differs from run to run. It is therefore
  // compared with itself here, and only its model is checked below.
  EXPECT_EQ(log.events,
            (std::vector<E>{E::init("pi-s1"), E::thinking_delta("hmm"), E::text_delta("Hel"), E::text_delta("lo"),
                            E::tool_start("read", "c1", R"({"path":"a.md"})"), E::tool_done("c1", R"("# A")"),
                            log.events[6], E::done()}));
  EXPECT_EQ(log.events[6].model, "pi");
  // Safe mode withholds the shell tool.
  EXPECT_EQ(fx.argv(), (std::vector<std::string>{"--mode", "json", "--no-session", "--extension", "npm:pi-mcp-adapter",
                                                 "--tools", "read,edit,write,grep,find,ls", "Tidy the inbox"}));
  EXPECT_EQ(fx.recorded("config"), expected_config(fx));
  // The folder is gone once the run returns, so its name, mode and content come from what the fake
  // recorded while it was running.
  auto dir = fx.recorded("config-dir");
  EXPECT_EQ(fx.env()["PI_CODING_AGENT_DIR"], dir);
  // rfind with start 0 can match only at the beginning, which makes this a prefix test.
  EXPECT_EQ(stdfs::path(dir).filename().string().rfind("velto-pi-agent-", 0), 0u);
  EXPECT_EQ(fx.recorded("config-dir-mode"), "700");
  EXPECT_FALSE(stdfs::exists(dir));
  EXPECT_EQ(fx.recorded("cwd"), fx.vault());
}

TEST(PiRun, PowerUserKeepsEveryToolAndOptionLikeMessagesStayMessages) {
  testing::FakeAgents fx;
  // A message that looks like an option must arrive as the last argument with a space in front,
  // and power mode must leave out --tools and its list.
  auto r = request(fx, "--help me");
  r.permission_mode = AiAgentPermissionMode::PowerUser;
  testing::EventLog log;
  ai_agents::run_ai_agent_stream(r, log.sink());
  EXPECT_EQ(fx.argv(), (std::vector<std::string>{"--mode", "json", "--no-session", "--extension", "npm:pi-mcp-adapter",
                                                 " --help me"}));
  // The permission mode changes only the arguments; mcp.json stays the same.
  EXPECT_EQ(fx.recorded("config"), expected_config(fx));
}

// Two separate errors are expected: one for the unreadable line, after which stdout is no longer
// interpreted, and one for exit code 1. The session id is still returned, and Completion and Done
// still close the run.
TEST(PiRun, InvalidUtf8AndFailedExit) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("pi-invalid-utf8.jsonl"));
  fx.set_env("FAKE_AGENT_STDERR", "No provider set\n");
  fx.set_env("FAKE_AGENT_EXIT", "1");
  testing::EventLog log;
  EXPECT_EQ(ai_agents::run_ai_agent_stream(request(fx), log.sink()), "pi-bad");
  EXPECT_EQ(log.kinds(), "Init,Error,Error,Completion,Done");
  EXPECT_EQ(log.events[1].message, "Read error: stream did not contain valid UTF-8");
  // The stderr text "No provider set" contains the marker "provider", so the login hint replaces
  // it.
  EXPECT_EQ(log.events[2].message,
            "Pi CLI is not authenticated. Run `pi /login` in your terminal or configure a provider API key, then retry.");
  EXPECT_FALSE(stdfs::exists(fx.recorded("config-dir")));
}

TEST(PiEvents, LineRules) {
  EXPECT_EQ(session_id(json::parse(R"({"type":"other","id":"m7"})")), "m7");
  EXPECT_EQ(session_id(json::parse(R"({"session":{"id":"s2"}})")), "s2");
  EXPECT_FALSE(session_id(json::parse(R"({"id":5})")));
  std::vector<E> seen;
  ai_agents::AgentRunContext ctx([&](E e) { seen.push_back(e); }, "pi");
  // Seven lines give six events, because the first "session" line carries no id and sends nothing.
  for (const char* line : {R"({"type":"session"})", R"({"type":"session","session":{"id":"s2"}})",
                           R"({"type":"tool_execution_start"})", R"({"type":"tool_execution_end","toolCallId":"c1"})",
                           R"({"type":"tool_execution_end","toolCallId":"c1","result":null})",
                           R"({"type":"error","error":"boom"})", R"({"type":"error","text":"t"})"})
    dispatch_event(json::parse(line), ctx);
  EXPECT_EQ(seen, (std::vector<E>{E::init("s2"), E::tool_start("tool", "tool", std::nullopt),
                                  E::tool_done("c1", std::nullopt), E::tool_done("c1", "null"), E::error("boom"),
                                  E::error("t")}));
  EXPECT_EQ(format_error("", "exit status: 1"), "pi exited with status exit status: 1");
  // Only the first three stderr lines are quoted, so "w" is dropped.
  EXPECT_EQ(format_error("x\ny\nz\nw", "exit status: 1"), "x\ny\nz");
}

void make_exec(const std::string& path, const std::string& body) {
  testing::write_file(path, body);
  ::chmod(path.c_str(), 0755);
}

TEST(PiDiscovery, ShellsCandidatesAndOrder) {
  testing::FakeAgents fx;
  // Without this the search could stop at the fixture's own pi and never reach the shells.
  fx.uninstall("pi");
  // A login shell that knows pi only when interactive.
  std::string shell = fx.home() + "/fake-shell";
  // The script notes its first argument on each call and prints a path only for -lic. It exits
  // with 0 either way, so the test also shows that a successful shell with no output does not end
  // the search.
  make_exec(shell, "#!/bin/sh\necho \"$1\" >> " + fx.home() + "/shell-calls\n"
                   "[ \"$1\" = -lic ] && echo " + fx.home() + "/interactive/pi\nexit 0\n");
  make_exec(fx.home() + "/interactive/pi", "#!/bin/sh\n");
  fx.set_env("SHELL", shell);
  EXPECT_EQ(find_binary(), fx.home() + "/interactive/pi");
  EXPECT_EQ(testing::read_file(fx.home() + "/shell-calls"), "-lc\n-lic\n");

  // Without shells: nvm folders greatest name first, before the home folders.
  fx.set_env("SHELL", fx.home() + "/no-such-shell");
  stdfs::remove(fx.home() + "/interactive/pi");
  auto nvm = fx.home() + "/.nvm/versions/node/";
  // The v9.11.2 folder gets no pi, so it cannot win however the names are sorted; of the two that
  // have one, v22.3.0 must come first.
  for (auto v : {"v18.20.4", "v22.3.0", "v9.11.2"}) stdfs::create_directories(nvm + v + "/bin");
  make_exec(nvm + "v18.20.4/bin/pi", "#!/bin/sh\n");
  make_exec(nvm + "v22.3.0/bin/pi", "#!/bin/sh\n");
  make_exec(fx.home() + "/.local/bin/pi", "#!/bin/sh\n");
  // The system shells do not know this HOME's pi; the search falls through to the folders.
  EXPECT_EQ(find_binary(), nvm + "v22.3.0/bin/pi");
  // The nvm and home copies are still in place, so this shows that a folder named by the
  // environment goes ahead of both.
  fx.set_env("PNPM_HOME", fx.home() + "/pnpm");
  make_exec(fx.home() + "/pnpm/pi", "#!/bin/sh\n");
  EXPECT_EQ(find_binary(), fx.home() + "/pnpm/pi");
}

TEST(PiDiscovery, NothingFoundAndAvailability) {
  testing::FakeAgents fx;
  // The trailing newline must not show up in the reported version.
  fx.set_env("FAKE_AGENT_VERSION", "0.9.1\n");
  EXPECT_EQ(json::dump_compact(check_cli().to_json()), R"({"installed":true,"version":"0.9.1"})");
  fx.uninstall("pi");
  try {
    find_binary();
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Pi CLI not found. Install it: ", 0), 0u);
  }
  // find_binary throws here, yet the availability check reports the program as not installed
  // instead of passing the exception on.
  EXPECT_EQ(json::dump_compact(check_cli().to_json()), R"({"installed":false,"version":null})");
}

}  // namespace
}  // namespace velto::pi_cli
