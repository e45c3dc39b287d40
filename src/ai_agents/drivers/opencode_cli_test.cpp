/*
 * Checks the opencode driver through whole runs against a fake program and through direct calls to
 * its readers. The run tests compare the events, arguments and environment the fake program saw,
 * with config() building the expected configuration text. The direct tests cover lines whose
 * fields are nested, missing or of the wrong type.
 */
#include "ai_agents/drivers/opencode_cli.h"

#include <gtest/gtest.h>

#include "ai_agents/dispatch.h"
#include "core/error.h"
#include "testing/agent_fakes.h"

namespace velto::opencode_cli {
namespace {

using ai_agents::AiAgentPermissionMode;
using E = ai_agents::StreamEvent;

ai_agents::AiAgentStreamRequest request(const testing::FakeAgents& fx) {
  ai_agents::AiAgentStreamRequest r;
  r.agent = "opencode";
  // The message looks like an option on purpose, and there is no system prompt, so it must reach
  // the program unchanged as the argument after "--".
  r.message = "-v";
  r.vault_path = fx.vault();
  return r;
}

std::string config(const testing::FakeAgents& fx, const char* bash) {
  // Dumping the path as a JSON string escapes it, and substr drops the outer quotes. A folder
  // named My "Vault" thus appears as My \"Vault\" inside the expected text.
  auto quoted = json::Json(fx.vault()).dump();
  auto vault = quoted.substr(1, quoted.size() - 2);
  return R"({"$schema":"https://opencode.ai/config.json","mcp":{"velto":{"command":["node",")" + fx.mcp_script() +
         R"("],"enabled":true,"environment":{"VAULT_PATH":")" + vault +
         R"("},"type":"local"}},"permission":{"bash":")" + bash +
         R"(","edit":"allow","external_directory":"deny","glob":"allow","grep":"allow","list":"allow","read":"allow"}})";
}

TEST(OpencodeRun, EventsConfigurationAndCommand) {
  testing::FakeAgents fx("My \"Vault\"");
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("opencode.jsonl"));
  testing::EventLog log;
  // The returned id is ses_2 while the Init event carries ses_1: the two are obtained separately,
  // and Init is sent only for lines of type "session".
  EXPECT_EQ(ai_agents::run_ai_agent_stream(request(fx), log.sink()), "ses_2");
  EXPECT_EQ(log.events, (std::vector<E>{E::init("ses_1"), E::text_delta("Reading."),
                                        E::tool_start("read", "call_1", R"({"filePath":"a.md"})"),
                                        E::tool_done("tool", "# A"), E::thinking_delta("thinking"),
                                        E::text_delta("Done."), E::error("quota"), log.events[7], E::done()}));
  EXPECT_EQ(log.events[7].model, "opencode");
  EXPECT_EQ(fx.argv(), (std::vector<std::string>{"run", "--format", "json", "--", "-v"}));
  EXPECT_EQ(fx.env()["OPENCODE_CONFIG_CONTENT"], config(fx, "deny"));
  EXPECT_EQ(fx.recorded("cwd"), fx.vault());

  auto power = request(fx);
  power.permission_mode = AiAgentPermissionMode::PowerUser;
  ai_agents::run_ai_agent_stream(power, log.sink());
  // The same text with one value changed proves that power user mode affects only the bash rule.
  EXPECT_EQ(fx.env()["OPENCODE_CONFIG_CONTENT"], config(fx, "allow"));
}

TEST(OpencodeRun, NotAuthenticatedAndEmptyStderr) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_STDERR", "Missing API KEY\n");
  fx.set_env("FAKE_AGENT_EXIT", "1");
  testing::EventLog log;
  // No output is set up, so there is no session id to return and the error is the first event.
  EXPECT_EQ(ai_agents::run_ai_agent_stream(request(fx), log.sink()), "");
  EXPECT_EQ(log.events[0].message,
            "OpenCode CLI is not authenticated or has no provider configured. Run `opencode auth login` or configure a "
            "provider in OpenCode, then retry.");
  EXPECT_EQ(format_error("", "exit status: 9"), "opencode exited with status exit status: 9");
}

TEST(OpencodeEvents, MemberRules) {
  // "step" is not a known type, so the type, id, name and input must all come from "part".
  auto v = json::parse(R"({"type":"step","part":{"type":"tool_use","toolCallId":"c9","toolName":"grep","args":"q"}})");
  EXPECT_EQ(event_type(v), "tool_use");
  EXPECT_EQ(tool_id(v), "c9");
  EXPECT_EQ(tool_name(v), "grep");
  std::vector<E> seen;
  ai_agents::AgentRunContext ctx([&](E e) { seen.push_back(e); }, "opencode");
  dispatch_event(v, ctx);
  dispatch_event(json::parse(R"({"type":"tool_use"})"), ctx);
  dispatch_event(json::parse(R"({"type":"text","text":""})"), ctx);
  dispatch_event(json::parse(R"({"type":"error"})"), ctx);
  // Four lines give three events: the bare tool_use takes both fallbacks, the empty text is still
  // sent, and the error without a message is dropped.
  EXPECT_EQ(seen, (std::vector<E>{E::tool_start("grep", "c9", R"("q")"), E::tool_start("tool", "tool", std::nullopt),
                                  E::text_delta("")}));
  // A type that is not a string counts as absent.
  EXPECT_EQ(event_type(json::parse(R"({"type":5})")), "");
}

}  // namespace
}  // namespace velto::opencode_cli
