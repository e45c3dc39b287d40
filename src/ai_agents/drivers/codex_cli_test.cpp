/*
 * Tests the Codex driver through whole runs against a fake `codex`, through single JSON values
 * given to the event reader, and through the search for a working program. The fake replays a
 * fixture, can write the last-message file, and records its arguments and folder for the checks
 * afterwards. Whole runs go through run_ai_agent_stream, which is why Completion appears before
 * Done although the driver itself sends only Done.
 */
#include "ai_agents/drivers/codex_cli.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "ai_agents/dispatch.h"
#include "core/error.h"
#include "testing/agent_fakes.h"

namespace velto::codex_cli {
namespace {

using ai_agents::AiAgentPermissionMode;
using E = ai_agents::StreamEvent;
namespace stdfs = std::filesystem;

// Leaves the permission mode unset, which gives the read-only sandbox.
ai_agents::AiAgentStreamRequest request(const testing::FakeAgents& fx, std::string message = "Check links") {
  ai_agents::AiAgentStreamRequest r;
  r.agent = "codex";
  r.message = std::move(message);
  r.vault_path = fx.vault();
  return r;
}

TEST(CodexRun, EventsAndExactCommandLine) {
  testing::FakeAgents fx("Va\\ult \"q\"");
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("codex.jsonl"));
  // The fixture streams an answer as well, so this text must not turn up among the events.
  fx.set_env("FAKE_AGENT_LAST_MESSAGE", "from the file");
  testing::EventLog log;
  EXPECT_EQ(ai_agents::run_ai_agent_stream(request(fx, "-rf everything"), log.sink()), "thr-9");
  // Entry 8, the Completion, is compared with itself here because it holds more than this test
  // fixes; its model is checked on its own below.
  EXPECT_EQ(log.events, (std::vector<E>{E::init("thr-9"), E::tool_start("Bash", "item_0", R"({"command":"ls notes"})"),
                                        E::tool_done("item_0", "a.md\n"),
                                        E::tool_start("search_notes", "item_1", R"({"query":"x"})"),
                                        E::tool_done("item_1", R"({"hits":1})"),
                                        E::tool_start("MCP tool", "item_2", std::nullopt),
                                        E::tool_done("item_2", "Error: no such tool"),
                                        E::text_delta("All notes listed."), log.events[8], E::done()}));
  EXPECT_EQ(log.events[8].model, "codex");

  // The folder made for the last-message file: open to its owner alone during the run, and gone
  // once the run has returned.
  auto dir = fx.recorded("config-dir");
  EXPECT_EQ(stdfs::path(dir).filename().string().rfind("velto-codex-last-message-", 0), 0u);
  EXPECT_EQ(fx.recorded("config-dir-mode"), "700");
  EXPECT_FALSE(stdfs::exists(dir));
  std::string escaped_vault = "Va\\\\ult \\\"q\\\"";
  EXPECT_EQ(fx.argv(),
            (std::vector<std::string>{
                "--sandbox", "read-only", "--ask-for-approval", "untrusted", "exec", "--json", "-C", fx.vault(), "-c",
                std::string("mcp_servers.velto.command=\"") + testing::FakeAgents::kNodePath + "\"", "-c",
                "mcp_servers.velto.args=[\"" + fx.mcp_script() + "\"]", "-c",
                "mcp_servers.velto.env={VAULT_PATH=\"" + fx.home() + "/" + escaped_vault + "\",WS_UI_PORT=\"9711\"}",
                "--output-last-message", dir + "/last-message.txt", "--", "-rf everything"}));
  EXPECT_EQ(fx.recorded("cwd"), fx.vault());
}

TEST(CodexRun, PowerUserModeAndLastMessageFallback) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("codex-thread-only.jsonl"));
  // No answer is streamed in this run, so the file supplies it, without the blanks and line breaks
  // around it.
  fx.set_env("FAKE_AGENT_LAST_MESSAGE", "  \nThe answer.\n ");
  auto r = request(fx);
  r.permission_mode = AiAgentPermissionMode::PowerUser;
  testing::EventLog log;
  EXPECT_EQ(ai_agents::run_ai_agent_stream(r, log.sink()), "thr-only");
  EXPECT_EQ(log.kinds(), "Init,TextDelta,Completion,Done");
  EXPECT_EQ(log.events[1].text, "The answer.");
  auto argv = fx.argv();
  EXPECT_EQ(argv[1], "workspace-write");
  EXPECT_EQ(argv[3], "never");

  // No file and no streamed text: nothing added.
  fx.set_env("FAKE_AGENT_LAST_MESSAGE", std::nullopt);
  testing::EventLog bare;
  ai_agents::run_ai_agent_stream(r, bare.sink());
  EXPECT_EQ(bare.kinds(), "Init,Completion,Done");
}

// The error is matched although LOGIN is in capitals, and the thread id reported before the
// failure is still returned.
TEST(CodexRun, FailedExitStillReturnsTheThread) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("codex-thread-only.jsonl"));
  fx.set_env("FAKE_AGENT_STDERR", "Please LOGIN first\n");
  fx.set_env("FAKE_AGENT_EXIT", "1");
  testing::EventLog log;
  EXPECT_EQ(ai_agents::run_ai_agent_stream(request(fx), log.sink()), "thr-only");
  EXPECT_EQ(log.kinds(), "Init,Error,Completion,Done");
  EXPECT_EQ(log.events[1].message, "Codex CLI is not authenticated. Run `codex login` or launch `codex` in your terminal.");
}

TEST(CodexEvents, TextsAndErrorWording) {
  std::string thread;
  std::vector<E> seen;
  auto sink = [&](E e) { seen.push_back(e); };
  // A command item without its command text still starts the tool, with no input.
  dispatch_codex_event(json::parse(R"({"type":"item.started","item":{"id":"i","type":"command_execution"}})"), thread, sink);
  dispatch_codex_event(json::parse(R"({"type":"item.completed","item":{"id":"j","type":"mcp_tool_call","result":null}})"),
                       thread, sink);
  // Only the id changes: a value without a type sends nothing.
  dispatch_codex_event(json::parse(R"({"thread_id":"t5"})"), thread, sink);
  // A message that has merely started is ignored, which leaves two events in all.
  dispatch_codex_event(json::parse(R"({"type":"item.started","item":{"type":"agent_message","text":"x"}})"), thread, sink);
  EXPECT_EQ(seen, (std::vector<E>{E::tool_start("Bash", "i", std::nullopt), E::tool_done("j", std::nullopt)}));
  EXPECT_EQ(thread, "t5");
  EXPECT_EQ(format_codex_error("the read-only sandbox refused", "exit status: 1").rfind("Codex could not write", 0), 0u);
  // Five lines of stderr are cut to the first three.
  EXPECT_EQ(format_codex_error("a\nb\nc\nd\ne", "exit status: 1"), "a\nb\nc");
  EXPECT_EQ(format_codex_error("", "signal: 15 (SIGTERM)"), "codex exited with status signal: 15 (SIGTERM)");
  EXPECT_EQ(escape_override("a\\b\"c"), "a\\\\b\\\"c");
}

TEST(CodexDiscovery, AcceptsOnlyAProgramThatAnswersVersion) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_VERSION", "codex-cli 0.50.0\n");
  EXPECT_EQ(find_codex_binary(), fx.bin_dir() + "/codex");
  // The version is given without its trailing line break.
  EXPECT_EQ(json::dump_compact(check_cli().to_json()), R"({"installed":true,"version":"codex-cli 0.50.0"})");
  // The one on PATH fails its version run, so the home folder candidates are tried.
  fx.set_env("FAKE_AGENT_VERSION_EXIT", "1");
  // A plain script that ignores the FAKE_AGENT_ variables, so it answers while the fake on PATH
  // keeps failing.
  testing::write_file(fx.home() + "/.codex/bin/codex", "#!/bin/sh\necho 0.1\n");
  // Without the execute permission the candidate could not be run and would be passed over.
  std::filesystem::permissions(fx.home() + "/.codex/bin/codex", std::filesystem::perms::owner_all);
  EXPECT_EQ(find_codex_binary(), fx.home() + "/.codex/bin/codex");
  // With this one gone and the fake still failing, the search runs out of candidates and has to
  // throw.
  std::filesystem::remove(fx.home() + "/.codex/bin/codex");
  try {
    find_codex_binary();
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Codex CLI not found. Install it: ", 0), 0u);
  }
}

}  // namespace
}  // namespace velto::codex_cli
