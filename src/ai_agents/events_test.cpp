/*
 * Checks the decoding of run requests, the mapping of Claude events, the Completion added by the
 * run context and the JSON form of availability. The tests use the real driver registry, so the
 * expected ids and their order change whenever a driver is added or reordered.
 */
#include "ai_agents/events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "ai_agents/driver.h"

namespace velto::ai_agents {
namespace {

using E = StreamEvent;

// Covers the lenient side of the reader: the unknown key "temperature" is ignored, a null
// system_prompt reads as absent, and a missing permission_mode stays unset.
TEST(AgentRequest, ReadsTheFrontEndsRecord) {
  auto r = read_ai_agent_stream_request(json::parse(R"({"agent":"codex","message":"m","vault_path":"/v",
      "system_prompt":null,"event_name":"ai-agent-stream-1","temperature":0.2})"));
  EXPECT_EQ(r.agent, "codex");
  EXPECT_EQ(r.message, "m");
  EXPECT_FALSE(r.system_prompt);
  EXPECT_FALSE(r.permission_mode);
  EXPECT_EQ(r.event_name, "ai-agent-stream-1");
  auto p = read_ai_agent_stream_request(
      json::parse(R"({"agent":"pi","message":"m","vault_path":"/v","permission_mode":"power_user"})"));
  EXPECT_EQ(p.permission_mode, AiAgentPermissionMode::PowerUser);
}

TEST(AgentRequest, RefusesUnknownAgentModeAndMissingKeys) {
  // Each record has a single fault, in turn: unknown agent, no agent, no message, unknown mode,
  // and a message that is not a string.
  for (const char* bad : {R"({"agent":"claude","message":"m","vault_path":"/v"})",
                          R"({"message":"m","vault_path":"/v"})",
                          R"({"agent":"codex","vault_path":"/v"})",
                          R"({"agent":"codex","message":"m","vault_path":"/v","permission_mode":"admin"})",
                          R"({"agent":"codex","message":5,"vault_path":"/v"})"})
    EXPECT_THROW(read_ai_agent_stream_request(json::parse(bad)), json::DecodeError) << bad;
  // The expected ids come from the registered drivers, in their order.
  try {
    read_agent_id(Json("claude"));
    FAIL();
  } catch (const json::DecodeError& e) {
    EXPECT_STREQ(e.what(), "unknown variant `claude`, expected one of `claude_code`, `codex`, `opencode`, `pi`, `gemini`");
  }
}

TEST(AgentEvents, ClaudeResultMapsToTextOrNothing) {
  // Only the text survives; the second argument of the Result has no place in the common event.
  EXPECT_EQ(map_claude_event(E::result("Hi", "s")), E::text_delta("Hi"));
  EXPECT_FALSE(map_claude_event(E::result("", "s")));
  EXPECT_EQ(map_claude_event(E::tool_start("a", "b", std::nullopt)), E::tool_start("a", "b", std::nullopt));
}

TEST(AgentEvents, ContextAddsOneCompletionBeforeTheFirstDone) {
  std::vector<E> seen;
  // Taken before the context is built, because the context's own start time defaults to its
  // construction.
  const auto before = std::chrono::steady_clock::now();
  AgentRunContext ctx([&](E e) { seen.push_back(e); }, "codex");
  ctx.send(E::text_delta("a"));
  ctx.send(E::done());
  // Read after the first Done has fixed the duration, so this span encloses the measured one and
  // can serve as its upper limit.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  ctx.send(E::done());
  // One text, one Completion and both Dones: the second Done passes through without another
  // Completion.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].kind, E::Kind::Completion);
  EXPECT_EQ(seen[1].model, "codex");
  // The run's own duration, bounded by the time the test itself saw pass (no fixed limit).
  EXPECT_LE(seen[1].duration_ms, static_cast<uint64_t>(elapsed.count()));
  EXPECT_EQ(seen[2], E::done());
  EXPECT_EQ(seen[3], E::done());
}

TEST(AgentEvents, AvailabilityOfEveryDriverAlwaysWritesVersion) {
  EXPECT_EQ(json::dump_compact(AiAgentAvailability{}.to_json()), R"({"installed":false,"version":null})");
  // Every driver, in the drivers' order, whatever order their files registered in.
  AiAgentsStatus s;
  // Only pi is marked as installed, so the comparison also shows that each value stays with its
  // own id.
  for (const auto* d : agent_drivers()) s.agents.emplace_back(d->id, d->id == "pi" ? AiAgentAvailability{true, "1.0"} : AiAgentAvailability{});
  EXPECT_EQ(json::dump_compact(s.to_json()),
            R"({"claude_code":{"installed":false,"version":null},"codex":{"installed":false,"version":null},)"
            R"("opencode":{"installed":false,"version":null},"pi":{"installed":true,"version":"1.0"},)"
            R"("gemini":{"installed":false,"version":null}})");
}

}  // namespace
}  // namespace velto::ai_agents
