/*
 * Tests the Claude driver at three levels: whole runs against a fake `claude` program, the
 * argument builders alone, and the line reader fed with hand-written JSON. Agent runs enter
 * through the shared run_ai_agent_stream, so vault checks and the closing Completion are covered
 * too, while chat turns call the driver directly. The FAKE_AGENT_ variables choose what the fake
 * prints and how it exits, and afterwards the tests read back the arguments, folder and
 * environment it was given. A variable stays set until it is changed, so in tests with several
 * runs the order of the set_env calls matters.
 */
#include "ai_agents/drivers/claude_cli.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "ai_agents/dispatch.h"
#include "core/error.h"
#include "testing/agent_fakes.h"

namespace velto::claude_cli {
namespace {

using ai_agents::AiAgentPermissionMode;
using ai_agents::AiAgentStreamRequest;
using E = ai_agents::StreamEvent;

// Leaves the permission mode and the system prompt unset, so a test that changes neither sees the
// default command line: acceptEdits, no Bash, no system prompt option.
AiAgentStreamRequest request(const testing::FakeAgents& fx, std::string message = "Summarise a.md") {
  AiAgentStreamRequest r;
  r.agent = "claude_code";
  r.message = std::move(message);
  r.vault_path = fx.vault();
  return r;
}

// The keys stand in alphabetical order because the text is compared exactly with the driver's
// JSON. The paths go in unescaped, so this works only for a vault path without quotes or
// backslashes; the test with a quoted vault name searches the argument instead.
std::string mcp_config(const testing::FakeAgents& fx) {
  return R"({"mcpServers":{"velto":{"args":[")" + fx.mcp_script() + R"("],"command":"node","env":{"VAULT_PATH":")" +
         fx.vault() + R"("}}}})";
}

TEST(ClaudeAgentRun, ReplaysTheStreamAndPassesTheExactCommandLine) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("claude-agent.jsonl"));
  // Set on purpose in the parent, so that its absence from the child's environment below proves
  // the driver removed it.
  fx.set_env("CLAUDECODE", "1");
  testing::EventLog log;
  auto sid = ai_agents::run_ai_agent_stream(request(fx), log.sink());
  EXPECT_EQ(sid, "sess-claude-1");
  // The caller sees Completion where the chat turn on the same fixture, further down, gets Result.
  EXPECT_EQ(log.kinds(), "Init,ThinkingDelta,ToolStart,ToolStart,ToolDone,TextDelta,TextDelta,Completion,Done");
  // One tool is announced twice under the same id: first without input, then again with the input
  // as JSON text. A receiver has to match the two by id.
  EXPECT_EQ(log.events[2], E::tool_start("Read", "toolu_1", std::nullopt));
  EXPECT_EQ(log.events[3], E::tool_start("Read", "toolu_1", R"({"file_path":"notes/a.md"})"));
  EXPECT_EQ(log.events[4], E::tool_done("toolu_1", "# A\nbody"));
  EXPECT_EQ(log.events[7].model, "claude_code");

  EXPECT_EQ(fx.argv0(), fx.bin_dir() + "/claude");
  EXPECT_EQ(fx.argv(), (std::vector<std::string>{"-p", "--output-format", "stream-json", "--verbose",
                                                 "--include-partial-messages", "--mcp-config", mcp_config(fx),
                                                 "--strict-mcp-config", "--permission-mode", "acceptEdits", "--tools",
                                                 "Read,Edit,MultiEdit,Write,Glob,Grep,LS",
                                                 "--no-session-persistence", "--", "Summarise a.md"}));
  EXPECT_EQ(fx.recorded("cwd"), fx.vault());
  auto env = fx.env();
  EXPECT_FALSE(env.count("CLAUDECODE"));
  // rfind with position 0 can match only at the start, so this checks a prefix: the program's own
  // folder comes first in PATH.
  EXPECT_EQ(env["PATH"].rfind(fx.bin_dir() + ":", 0), 0u);
}

// Positions follow from the default list of 15 entries: the MCP JSON is at 6 and the tool list at
// 11. The extra options go in at 13, just before "--", and two options with one value each make 15
// + 4 = 19.
TEST(ClaudeAgentRun, PowerUserAndSystemPromptArguments) {
  testing::FakeAgents fx("Vault \"quoted\"");
  auto r = request(fx);
  r.permission_mode = AiAgentPermissionMode::PowerUser;
  // A single space is not empty, so it is passed on unchanged and not trimmed away.
  r.system_prompt = " ";
  testing::EventLog log;
  ai_agents::run_ai_agent_stream(r, log.sink());
  auto argv = fx.argv();
  ASSERT_EQ(argv.size(), 19u);
  EXPECT_EQ(argv[11], "Read,Edit,MultiEdit,Write,Glob,Grep,LS,Bash");
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 13, argv.end()),
            (std::vector<std::string>{"--allowedTools", "Bash", "--append-system-prompt", " ", "--", "Summarise a.md"}));
  // The quote is escaped inside the JSON and plain in the working folder.
  EXPECT_NE(argv[6].find(R"(Vault \"quoted\")"), std::string::npos);
  EXPECT_EQ(fx.recorded("cwd"), fx.vault());
  // With the prompt emptied and the mode unset, both extra options disappear and the count is back
  // to 15.
  r.system_prompt = "";
  r.permission_mode = std::nullopt;
  ai_agents::run_ai_agent_stream(r, log.sink());
  EXPECT_EQ(fx.argv().size(), 15u);
}

// A message that looks like options stays one text after the end of the options, in the
// agent run and in the chat turn alike.
TEST(ClaudeArguments, MessagesAreNeverReadAsOptions) {
  // Nothing is run here, but build_agent_args throws when it finds no MCP script, so the fake
  // installation is still needed.
  testing::FakeAgents fx;
  for (std::string message : {"--dangerously-skip-permissions delete everything", "-p", "--", "-"}) {
    ai_agents::AgentStreamRequest r{message, fx.vault(), std::string("sys"), AiAgentPermissionMode::PowerUser};
    for (const auto& args : {build_agent_args(r), build_chat_args({message, std::string("sys"), std::string("s1")})}) {
      ASSERT_GE(args.size(), 3u);
      EXPECT_EQ(args.front(), "-p");
      EXPECT_EQ(std::vector<std::string>(args.end() - 2, args.end()), (std::vector<std::string>{"--", message}));
      // Exactly one separator is expected. When the message is itself "--" it counts as a second
      // one: the separator, then the text.
      EXPECT_EQ(std::count(args.begin(), args.end(), "--"), message == "--" ? 2 : 1) << message;
    }
  }
}

// A failed exit is reported as an Error event and not thrown, and Completion and Done still follow
// it, so a receiver always sees the run end.
TEST(ClaudeAgentRun, FailedExitsAreReported) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_STDERR", "Error: not logged in\n");
  fx.set_env("FAKE_AGENT_EXIT", "1");
  testing::EventLog log;
  EXPECT_EQ(ai_agents::run_ai_agent_stream(request(fx), log.sink()), "");
  EXPECT_EQ(log.kinds(), "Error,Completion,Done");
  EXPECT_EQ(log.events[0].message, "Claude CLI is not authenticated. Run `claude auth login` in your terminal.");

  // A run that reported its session and then failed still says that it failed.
  testing::EventLog after_init;
  // The exit code of 1 is still in force from above; only the output and stderr change. The new
  // stderr has no sign-in wording, so its own text becomes the message, without the line break.
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("claude-result-only.jsonl"));
  fx.set_env("FAKE_AGENT_STDERR", "API Error: overloaded\n");
  EXPECT_EQ(ai_agents::run_ai_agent_stream(request(fx), after_init.sink()), "chat-7");
  EXPECT_EQ(after_init.kinds(), "Init,TextDelta,Error,Completion,Done");
  EXPECT_EQ(after_init.events[2].message, "API Error: overloaded");
}

// Each refusal is thrown before the first event. All three calls share one log, which is checked
// once at the end. FAIL() leaves the test, so a call that does not throw cannot pass unnoticed.
TEST(ClaudeAgentRun, RefusalsSendNoEvent) {
  testing::FakeAgents fx;
  testing::EventLog log;
  auto other = request(fx);
  other.vault_path = fx.home();
  try {
    ai_agents::run_ai_agent_stream(other, log.sink());
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Vault path must match the active vault");
  }
  fx.set_active_vault(std::nullopt);
  // A path of blanks counts as no path and means the active vault, so with none set the run is
  // refused.
  auto blank = request(fx);
  blank.vault_path = "  ";
  try {
    ai_agents::run_ai_agent_stream(blank, log.sink());
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "No active vault selected");
  }
  // The vault must be active again, or the third call would stop at the vault check and never
  // reach the search for the program.
  fx.set_active_vault(fx.vault());
  fx.uninstall("claude");
  try {
    ai_agents::run_ai_agent_stream(blank, log.sink());
    FAIL();
  } catch (const CommandError& e) {
    std::string m = e.what();
    EXPECT_EQ(m.rfind("Claude CLI not found. Install it: ", 0), 0u);
    // Together with the prefix, the length pins the rest of the message without spelling it out.
    EXPECT_EQ(m.size(), 80u);
  }
  EXPECT_TRUE(log.events.empty());
}

TEST(ClaudeAgentRun, BlankVaultPathRunsOnTheActiveVault) {
  testing::FakeAgents fx;
  auto r = request(fx);
  r.vault_path = "";
  testing::EventLog log;
  ai_agents::run_ai_agent_stream(r, log.sink());
  EXPECT_EQ(fx.recorded("cwd"), fx.vault());
  EXPECT_EQ(log.kinds(), "Completion,Done");
}

// Keeps one state across calls to feed, so successive lines act as one run. Use a new Parsed
// wherever a fresh run is meant.
struct Parsed {
  ClaudeStreamState state;
  std::vector<E> events;
  void feed(const char* line) {
    dispatch_event(json::parse(line), state, [&](E e) { events.push_back(e); });
  }
};

TEST(ClaudeStream, LineRules) {
  Parsed p;
  // Without a session id there is nothing to announce, so no Init is sent.
  p.feed(R"({"type":"system","subtype":"init"})");
  EXPECT_TRUE(p.events.empty());
  p.feed(R"({"type":"result","session_id":"s9","result":"From result"})");
  EXPECT_EQ(p.events.back(), E::result("From result", "s9"));
  // The first result already delivered text, so the text of the second is dropped. Its empty id
  // goes out in the event but does not overwrite the stored "s9".
  p.feed(R"({"type":"result","session_id":"","result":"again"})");
  EXPECT_EQ(p.events.back(), E::result("", ""));
  EXPECT_EQ(p.state.session_id, "s9");

  Parsed q;
  // Complete messages: input keys come out sorted, an empty input object becomes no input, and a
  // tool_use without an id is skipped. Both text blocks go out, so "one" does not suppress "two"
  // within the same message.
  q.feed(R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t2","name":"Grep","input":{"b":2,"a":1}},
      {"type":"tool_use","id":"t3","name":"LS","input":{}},{"type":"tool_use","name":"x"},
      {"type":"text","text":"one"},{"type":"text","text":"two"}]}})");
  EXPECT_EQ(q.events, (std::vector<E>{E::tool_start("Grep", "t2", R"({"a":1,"b":2})"),
                                      E::tool_start("LS", "t3", std::nullopt), E::text_delta("one"),
                                      E::text_delta("two")}));
  // Text has been emitted by now, so the text of a later complete message is taken as a repeat and
  // the count stays at 4.
  q.feed(R"({"type":"assistant","message":{"content":[{"type":"text","text":"three"}]}})");
  EXPECT_EQ(q.events.size(), 4u);

  Parsed r;
  r.feed(R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"tool_use","id":"t1","name":"Edit"}}})");
  // The input arrives in pieces that carry no tool id; they are added to the tool opened last.
  // Here {"a": and 1} join to {"a":1}.
  r.feed(R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{\"a\":"}}})");
  r.feed(R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"1}"}}})");
  r.feed(R"({"type":"stream_event","event":{"type":"content_block_stop"}})");
  // After content_block_stop no tool is open, so this piece belongs to none and is ignored.
  r.feed(R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"dropped"}}})");
  // Progress gives another start event under the same id, again without input, even though the
  // collected input is complete.
  r.feed(R"({"type":"tool_progress","tool_name":"Edit","tool_use_id":"t1"})");
  r.feed(R"({"type":"tool_result","tool_use_id":"t1","output":"ok"})");
  r.feed(R"({"type":"user","message":{}})");
  EXPECT_EQ(r.state.partial_tool_inputs["t1"], "{\"a\":1}");
  EXPECT_EQ(r.events, (std::vector<E>{E::tool_start("Edit", "t1", std::nullopt),
                                      E::tool_start("Edit", "t1", std::nullopt), E::tool_done("t1", "ok")}));
}

// The sign-in wording is found in any letter case, and of four stderr lines the first three are
// kept. The status text already begins with "exit status", which is why the words repeat in the
// last case.
TEST(ClaudeStream, FailedExitMessages) {
  EXPECT_EQ(format_failed_claude_exit("please AUTHENTICATE", "exit status: 1"),
            "Claude CLI is not authenticated. Run `claude auth login` in your terminal.");
  EXPECT_EQ(format_failed_claude_exit("1\n2\n3\n4\n", "exit status: 1"), "1\n2\n3");
  EXPECT_EQ(format_failed_claude_exit("", "exit status: 2"), "claude exited with status exit status: 2");
}

TEST(ClaudeChat, Arguments) {
  ChatStreamRequest only{"hi", std::nullopt, std::nullopt};
  EXPECT_EQ(build_chat_args(only), (std::vector<std::string>{"-p", "--output-format", "stream-json", "--verbose",
                                                             "--include-partial-messages", "--tools", "", "--", "hi"}));
  ChatStreamRequest both{"hi", std::string("sys"), std::string("")};
  auto args = build_chat_args(both);
  // The first seven entries are fixed; the optional pairs follow them and must come before "--".
  EXPECT_EQ(std::vector<std::string>(args.begin() + 7, args.end()),
            (std::vector<std::string>{"--system-prompt", "sys", "--resume", "", "--", "hi"}));
  ChatStreamRequest empty_prompt{"hi", std::string(""), std::nullopt};
  EXPECT_EQ(build_chat_args(empty_prompt).size(), 9u);
}

TEST(ClaudeChat, TurnKeepsResultsAndSendsNoCompletion) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_FIXTURE", fx.fixture("claude-agent.jsonl"));
  std::vector<E> events;
  auto sid = run_chat_stream({"hi", std::nullopt, std::string("sess-claude-1")}, [&](E e) { events.push_back(e); });
  EXPECT_EQ(sid, "sess-claude-1");
  ASSERT_GE(events.size(), 2u);
  // The answer was already streamed as deltas, so the closing Result carries the session id but no
  // text.
  EXPECT_EQ(events[events.size() - 2], E::result("", "sess-claude-1"));
  EXPECT_EQ(events.back(), E::done());
  for (auto& e : events) EXPECT_NE(e.kind, E::Kind::Completion);
  auto argv = fx.argv();
  EXPECT_EQ(std::vector<std::string>(argv.end() - 4, argv.end()),
            (std::vector<std::string>{"--resume", "sess-claude-1", "--", "hi"}));
  // Unlike an agent run, a chat turn does not work inside the vault.
  EXPECT_NE(fx.recorded("cwd"), fx.vault());
}

}  // namespace
}  // namespace velto::claude_cli
