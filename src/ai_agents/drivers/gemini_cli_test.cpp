/*
 * Runs the gemini driver end to end against a fake program, then feeds single lines straight to
 * its parser. The run tests go through run_ai_agent_stream, collect events in an EventLog, and
 * afterwards read what the fake program recorded: arguments, environment, working folder and
 * settings text. Those records are needed because the settings folder is gone once a run returns.
 * The last test skips the child process and covers line rules and error wording directly.
 */
#include "ai_agents/drivers/gemini_cli.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "ai_agents/dispatch.h"
#include "core/error.h"
#include "testing/agent_fakes.h"

namespace velto::gemini_cli {
namespace {

using ai_agents::AiAgentPermissionMode;
using E = ai_agents::StreamEvent;

// The spaces around the system prompt are deliberate: the expected prompt has them trimmed. The
// permission mode is left at its default, which the first test shows to be the restricted one.
ai_agents::AiAgentStreamRequest request(const testing::FakeAgents& fx) {
  ai_agents::AiAgentStreamRequest r;
  r.agent = "gemini";
  r.message = "List my notes";
  r.system_prompt = "  Be brief. ";
  r.vault_path = fx.vault();
  return r;
}

TEST(GeminiRun, SafeModeSettingsCommandAndEvents) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("gemini.jsonl"));
  testing::EventLog log;
  EXPECT_EQ(ai_agents::run_ai_agent_stream(request(fx), log.sink()), "gem-1");
  // The second tool_start shows the fallback for a call without name or id. Event 7 is compared
  // with itself because its full content is not fixed here; its kind and model are checked below.
  EXPECT_EQ(log.events, (std::vector<E>{E::init("gem-1"), E::text_delta("Let me look."),
                                        E::tool_start("read_file", "t1", R"({"path":"a.md"})"),
                                        E::tool_done("t1", "# A"), E::tool_start("Gemini tool", "Gemini tool", std::nullopt),
                                        E::tool_done("t2", "denied"), E::text_delta("Done."),
                                        log.events[7], E::done()}));
  EXPECT_EQ(log.events[7].kind, E::Kind::Completion);
  EXPECT_EQ(log.events[7].model, "gemini");

  EXPECT_EQ(fx.argv(), (std::vector<std::string>{"--output-format", "stream-json", "--approval-mode", "auto_edit",
                                                 "--prompt=System instructions:\nBe brief.\n\nUser request:\nList my notes"}));
  // Compared as exact text, so key order counts as well as content. Restricted mode shows in two
  // places: trust is false and the shell command is excluded.
  EXPECT_EQ(fx.recorded("config"),
            R"({"mcpServers":{"velto":{"args":[")" + fx.mcp_script() +
                R"("],"command":"node","description":"Velto active vault MCP server","env":{"VAULT_PATH":")" +
                fx.vault() + R"(","WS_UI_PORT":"9711"},"trust":false}},"tools":{"exclude":["run_shell_command"]}})");
  auto env = fx.env();
  auto dir = fx.recorded("config-dir");
  EXPECT_EQ(env["GEMINI_CLI_SYSTEM_SETTINGS_PATH"], dir + "/settings.json");
  EXPECT_EQ(env["GEMINI_CLI_TRUST_WORKSPACE"], "true");
  EXPECT_EQ(env["NO_COLOR"], "1");
  EXPECT_EQ(fx.recorded("cwd"), fx.vault());
  EXPECT_EQ(std::filesystem::path(dir).filename().string().rfind("velto-gemini-agent-", 0), 0u);
  // Mode 700 gives access to the owner alone. The fake program recorded it during the run, while
  // the folder still existed.
  EXPECT_EQ(fx.recorded("config-dir-mode"), "700");
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(GeminiRun, PowerUserSettings) {
  testing::FakeAgents fx;
  auto r = request(fx);
  r.permission_mode = AiAgentPermissionMode::PowerUser;
  // A system prompt of blanks counts as none, so the prompt is the bare message without the
  // "System instructions" heading.
  r.system_prompt = "   ";
  testing::EventLog log;
  ai_agents::run_ai_agent_stream(r, log.sink());
  // Index 3 is the value that follows --approval-mode.
  EXPECT_EQ(fx.argv()[3], "yolo");
  EXPECT_EQ(fx.argv().size(), 5u);
  EXPECT_EQ(fx.argv()[4], "--prompt=List my notes");
  // A message that looks like an option stays inside the prompt's own argument.
  r.message = "--yolo -s";
  ai_agents::run_ai_agent_stream(r, log.sink());
  EXPECT_EQ(fx.argv().back(), "--prompt=--yolo -s");
  // Recorded by the second run. Compared with the restricted settings, trust is true and there is
  // no "tools" member.
  EXPECT_EQ(fx.recorded("config"),
            R"({"mcpServers":{"velto":{"args":[")" + fx.mcp_script() +
                R"("],"command":"node","description":"Velto active vault MCP server","env":{"VAULT_PATH":")" +
                fx.vault() + R"(","WS_UI_PORT":"9711"},"trust":true}}})");
}

TEST(GeminiRun, FailuresAndPartialLastLine) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("gemini-partial-last-line.jsonl"));
  fx.set_env("FAKE_AGENT_STDERR", "Error: 401 Unauthorized\n");
  fx.set_env("FAKE_AGENT_EXIT", "3");
  testing::EventLog log;
  EXPECT_EQ(ai_agents::run_ai_agent_stream(request(fx), log.sink()), "g-part");
  // Text received before the failure is kept, and the Error event comes before Completion and
  // Done. The session id is returned even though the program exited with 3.
  EXPECT_EQ(log.kinds(), "Init,TextDelta,Error,Completion,Done");
  EXPECT_EQ(log.events[1].text, "tail");
  EXPECT_EQ(log.events[2].message,
            "Gemini CLI is not authenticated. Run `gemini` in your terminal to sign in, or set GEMINI_API_KEY and retry.");
  EXPECT_FALSE(std::filesystem::exists(fx.recorded("config-dir")));

  // With no program the run throws instead of sending an Error event, so the log must stay empty.
  // The length check pins the not-found message without repeating it.
  fx.uninstall("gemini");
  testing::EventLog none;
  try {
    ai_agents::run_ai_agent_stream(request(fx), none.sink());
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()).size(), 77u);
  }
  EXPECT_TRUE(none.events.empty());
}

TEST(GeminiEvents, LineRulesAndErrorText) {
  std::vector<E> seen;
  // The callback stores into seen by reference, so seen has to be declared before the context and
  // outlive it.
  ai_agents::AgentRunContext ctx([&](E e) { seen.push_back(e); }, "gemini");
  // Eight lines give five events. The quiet ones are the result with status "done", the error
  // result without details, and the line whose type is a number.
  for (const char* line : {R"({"type":"tool_use","tool_name":"x","parameters":null})", R"({"type":"tool_result"})",
                           R"({"type":"tool_result","tool_id":"t1","output":""})", R"({"type":"result","status":"done"})",
                           R"({"type":"result","status":"error"})",
                           R"({"type":"result","status":"error","error":{"message":"quota"}})",
                           R"({"type":"error","message":"bad"})", R"({"type":7})"})
    dispatch_gemini_event(json::parse(line), ctx);
  EXPECT_EQ(seen, (std::vector<E>{E::tool_start("x", "x", std::nullopt), E::tool_done("gemini-tool", std::nullopt),
                                  E::tool_done("t1", ""), E::error("quota"), E::error("bad")}));
  // "Author" contains "auth" once lowercased, which is enough for the sign-in message.
  EXPECT_EQ(format_gemini_error("Author field missing", "exit status: 1").rfind("Gemini CLI is not authenticated", 0), 0u);
  // Five lines of stderr are cut to the first three.
  EXPECT_EQ(format_gemini_error("1\n2\n3\n4\n5\n", "exit status: 1"), "1\n2\n3");
  EXPECT_EQ(format_gemini_error(" \n", "exit status: 4"), "gemini exited with status exit status: 4");
}

}  // namespace
}  // namespace velto::gemini_cli
