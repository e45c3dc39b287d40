/*
 * Calls the AI commands through the dispatcher, with fake agent programs in place of the real ones
 * and a sink that records emitted events. The fakes are prepared first through environment
 * variables or by uninstalling one, then a command is called, and its answer is compared along
 * with the names, order and content of the events. The last test runs the command-line program as
 * a separate process and reads what it prints.
 */
#include "commands/ai/ai_cmds.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "testing/agent_fakes.h"

namespace velto::commands::ai {
namespace {

TEST(StreamEventName, SuffixRule) {
  const std::string base = "ai-agent-stream";
  // The suffix needs at least one character after the dash, so base + "-" falls back while base +
  // "---" is kept, its suffix being "--". One bad character rejects the whole name: the last of
  // the suffix cases is an accented letter, whose two bytes are not ASCII.
  struct Case {
    std::optional<std::string> requested;
    std::string expected;
  } cases[] = {
      {std::nullopt, base},
      {base, base},
      {base + "-", base},
      {base + "-0b6f1c2e-8d7a-4c1e-9f00-1a2b3c4d5e6f", base + "-0b6f1c2e-8d7a-4c1e-9f00-1a2b3c4d5e6f"},
      {base + "---", base + "---"},
      {base + "-a_b", base},
      {base + "-a.b", base},
      {base + "-a b", base},
      {base + "-\xc3\xa9", base},
      {"ai-model-stream-abc", base},
      {base + "x-abc", base},
  };
  for (auto& c : cases) EXPECT_EQ(stream_event_name(base, c.requested), c.expected) << c.requested.value_or("<none>");
}

// The sink is shared with the application state so that a test can read what was emitted. The
// order of the members matters: the state is built from the sink, and the dispatcher from the
// state.
struct App {
  std::shared_ptr<lib::RecordingEventSink> sink = std::make_shared<lib::RecordingEventSink>();
  lib::AppState state{sink};
  lib::Dispatcher dispatcher{state};
  lib::Answer call(const std::string& name, json::Json args) { return dispatcher.call({name, std::move(args), {}}); }
};

TEST(AiCommands, StreamAiAgentEmitsUnderTheChosenName) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("gemini.jsonl"));
  App app;
  auto answer = app.call("stream_ai_agent",
                         {{"request",
                           {{"agent", "gemini"}, {"message", "hi"}, {"system_prompt", nullptr},
                            {"vault_path", fx.vault()}, {"event_name", "ai-agent-stream-run1"}}}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value, "gem-1");
  auto events = app.sink->events();
  // The exact count matters as much as the name: Completion and then Done are the last two of the
  // nine, at indexes 7 and 8.
  ASSERT_EQ(events.size(), 9u);
  for (auto& e : events) EXPECT_EQ(e.name, "ai-agent-stream-run1");
  EXPECT_EQ(events[7].payload["kind"], "Completion");
  EXPECT_EQ(events[8].payload.dump(), R"({"kind":"Done"})");
}

TEST(AiCommands, RefusedRunsEmitNothing) {
  testing::FakeAgents fx;
  App app;
  // The home folder is given as the vault, and it is not the active one.
  auto other = app.call("stream_ai_agent", {{"request", {{"agent", "pi"}, {"message", "hi"}, {"vault_path", fx.home()}}}});
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.value, "Vault path must match the active vault");
  fx.uninstall("codex");
  auto missing = app.call("stream_ai_agent", {{"request", {{"agent", "codex"}, {"message", "hi"}, {"vault_path", ""}}}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value.get<std::string>().rfind("Codex CLI not found. Install it: ", 0), 0u);
  // This command does not take claude as an agent; the request is refused with the wording of an
  // unknown variant. The Claude chat has its own command, tested below.
  auto bad = app.call("stream_ai_agent", {{"request", {{"agent", "claude"}, {"message", "hi"}, {"vault_path", ""}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.value.get<std::string>().find("unknown variant `claude`"), std::string::npos);
  // Checked once after the three refusals, as they share one sink: a failure is reported in the
  // answer alone, with no event.
  EXPECT_TRUE(app.sink->events().empty());
}

TEST(AiCommands, ClaudeChatUsesTheSharedName) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("claude-result-only.jsonl"));
  App app;
  auto answer = app.call("stream_claude_chat", {{"request", {{"message", "hello"}}}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value, "chat-7");
  // Joining the kinds into one string checks their number and order in a single comparison.
  std::string kinds;
  for (auto& e : app.sink->events()) {
    EXPECT_EQ(e.name, "claude-stream");
    kinds += e.payload["kind"].get<std::string>() + ",";
  }
  EXPECT_EQ(kinds, "Init,Result,Done,");
  EXPECT_EQ(app.sink->events()[1].payload.dump(),
            R"({"kind":"Result","text":"Only in the result","session_id":"chat-7"})");
  EXPECT_EQ(fx.argv().size(), 9u);
  // The message is passed to the program as its last argument.
  EXPECT_EQ(fx.argv().back(), "hello");
}

TEST(AiCommands, AvailabilityCommands) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_VERSION", "2.0.0 Claude Code");
  App app;
  EXPECT_EQ(app.call("check_claude_cli", json::Json::object()).value.dump(),
            R"({"installed":true,"version":"2.0.0 Claude Code"})");
  fx.uninstall("pi");
  auto status = app.call("get_ai_agents_status", json::Json::object()).value;
  // A missing program is still listed, with a null version, and does not affect the entry of
  // another agent.
  EXPECT_EQ(status["pi"].dump(), R"({"installed":false,"version":null})");
  EXPECT_EQ(status["codex"]["installed"], true);
}

TEST(AiCommands, CliPrintsTheEventsOfARun) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("pi.jsonl"));
  // The single quotes keep the shell away from the JSON, and 2>&1 merges the error output, so
  // failures and events end up in the same text.
  std::string cmd = std::string(VELTO_CLI) + " stream_ai_agent '{\"request\":{\"agent\":\"pi\",\"message\":\"hi\","
                    "\"vault_path\":\"\"}}' 2>&1";
  // The pointer closes the pipe with pclose on every way out, including the early return below.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[4096];
  while (auto n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  // The CLI finds the MCP server the way the app does: in the source tree while developing.
  if (!std::filesystem::exists(std::string(VELTO_SOURCE_DIR) + "/mcp-server/index.js")) {
    // Without the server script the run has to stop with this message before it prints an event.
    EXPECT_NE(out.find("mcp-server not found"), std::string::npos) << out;
    EXPECT_EQ(out.find("event "), std::string::npos) << out;
    return;
  }
  // The request names no event, so the default name is expected.
  EXPECT_NE(out.find(R"(event ai-agent-stream {"kind":"Init","session_id":"pi-s1"})"), std::string::npos) << out;
  EXPECT_NE(out.find(R"(event ai-agent-stream {"kind":"Done"})"), std::string::npos) << out;
  EXPECT_NE(out.find("\"pi-s1\""), std::string::npos) << out;
}

}  // namespace
}  // namespace velto::commands::ai
