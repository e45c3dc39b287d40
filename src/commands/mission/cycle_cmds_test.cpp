/*
 * Runs the mission cycle commands through the dispatcher against a small vault with one mission.
 * The fixture writes the note and two snapshots, and its call helper fills in the vault and
 * mission unless a test gives its own. One test follows the successful answers, including a report
 * from a fake agent; the other lists refusals and the start of their texts.
 */
#include <gtest/gtest.h>

#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "mission_cycle/store.h"
#include "testing/agent_fakes.h"
#include "testing/temp_home.h"

namespace velto::commands::mission {
namespace {

using json::Json;
using testing::write_file;

// The mission stands at version 2, with a sent text stored under version 1 and a received one
// under version 2. The two differ in one line of section A, which gives the report its change.
struct CycleCommands : ::testing::Test {
  CycleCommands() {
    write_file(vault() + "/M.md", "---\nmission_id: msn_abc\nmission_version: \"2\"\nmission_cycle_status: in_review\n---\n");
    mission_cycle::write_snapshot(vault(), "msn_abc", 1, "sent.md", "## A\na\n");
    mission_cycle::write_snapshot(vault(), "msn_abc", 2, "received.md", "## A\nb\n");
  }
  const std::string& vault() const { return fakes.vault(); }
  lib::Answer call(const std::string& name, Json args) {
    // Defaults are added only where a key is absent, so a case can pass a bad path or id; it
    // cannot test leaving either one out.
    if (!args.contains("vaultPath")) args["vaultPath"] = vault();
    if (!args.contains("missionId")) args["missionId"] = "msn_abc";
    return dispatcher.call({name, std::move(args), {}});
  }
  // Declared first because it owns the vault folder and so outlives the state and dispatcher that
  // work on it.
  testing::FakeAgents fakes;
  lib::AppState state;
  lib::Dispatcher dispatcher{state};
};

TEST_F(CycleCommands, AnswerTheirRecords) {
  auto summary = call("mission_cycle_summary", Json::object());
  ASSERT_TRUE(summary.ok) << summary.value;
  // Comparing the dumped text pins the order of the fields as well as their values.
  EXPECT_EQ(summary.value.dump(),
            R"({"missionId":"msn_abc","version":2,"cycleStatus":"in_review","partnerName":"","partnerEmail":"","partnerKeyHash":"","events":[]})");

  // No version, null and 2 must give the same answer, as 2 is the version in the note. The sent
  // text comes from version 1, since version 2 has none.
  for (Json args : {Json::object(), Json{{"version", nullptr}}, Json{{"version", 2}}}) {
    auto snap = call("mission_cycle_snapshots", args);
    ASSERT_TRUE(snap.ok) << snap.value;
    EXPECT_EQ(snap.value.dump(), R"({"missionId":"msn_abc","version":2,"sent":"## A\na\n","received":"## A\nb\n"})");
  }

  // Blank recipient fields are accepted, and the event then says "recipient" in place of a name.
  auto invite = call("mission_cycle_record_email_invite", {{"recipientEmail", " "}, {"recipientName", ""}});
  ASSERT_TRUE(invite.ok) << invite.value;
  EXPECT_EQ(invite.value["events"][0]["summary"], "Email invitation draft opened for recipient.");

  auto fallback = call("mission_semantic_report", {{"useAgent", false}});
  ASSERT_TRUE(fallback.ok) << fallback.value;
  EXPECT_EQ(fallback.value["analysisKind"], "fallback");
  EXPECT_TRUE(fallback.value["agentId"].is_null());
  EXPECT_EQ(fallback.value["changes"][0]["kind"], "modified");

  // Asking for an agent without naming one still succeeds; the reason is carried in `agentError`.
  auto no_agent = call("mission_semantic_report", {{"useAgent", true}, {"version", 2}, {"locale", nullptr}});
  ASSERT_TRUE(no_agent.ok) << no_agent.value;
  EXPECT_EQ(no_agent.value["agentError"], "no agent selected for semantic report");

  testing::TempDir tmp;
  write_file(tmp / "answer.jsonl",
             R"({"type":"item.completed","item":{"id":"i","type":"agent_message","text":"# Agent report"}})" "\n");
  // Points the fake agent at its scripted reply, so it has to be set before the call that starts
  // the agent.
  fakes.set_env("FAKE_AGENT_FIXTURE", tmp / "answer.jsonl");
  auto agent = call("mission_semantic_report", {{"useAgent", true}, {"agent", "codex"}});
  ASSERT_TRUE(agent.ok) << agent.value;
  EXPECT_EQ(agent.value["analysisKind"], "agent");
  EXPECT_EQ(agent.value["agentId"], "codex");
}

TEST_F(CycleCommands, RefuseWithTheirTexts) {
  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  // A path that exists but is a regular file, so it fails the check for a directory.
  std::string file = vault() + "/M.md";
  // The first case has a bad folder and a bad id, and the folder must be the one reported.
  // `msn_ab` is malformed, while `msn_zzz` is well formed but unknown. 4294967296 is one more than
  // the largest u32.
  const Case cases[] = {
      {"mission_cycle_summary", {{"vaultPath", file}, {"missionId", "bad"}}, "Vault path does not exist: " + file},
      {"mission_cycle_snapshots", {{"missionId", "msn_ab"}}, "invalid mission_id"},
      {"mission_cycle_snapshots", {{"missionId", "msn_zzz"}}, "mission cycle snapshots not found"},
      {"mission_cycle_snapshots", {{"version", 4294967296ull}},
       "invalid args `version` for command `mission_cycle_snapshots`: invalid value: integer `4294967296`, expected u32"},
      {"mission_semantic_report", {{"agent", "robot"}},
       "invalid args `agent` for command `mission_semantic_report`: unknown variant `robot`"},
      {"mission_cycle_record_email_invite", {{"recipientEmail", "a@x.io"}},
       "invalid args `recipientName` for command `mission_cycle_record_email_invite`: command "
       "mission_cycle_record_email_invite missing required key recipientName"},
      {"mission_cycle_record_email_invite", {{"missionId", "msn_zzz"}, {"recipientEmail", ""}, {"recipientName", ""}},
       "mission note not found"},
  };
  for (const auto& c : cases) {
    auto a = call(c.name, c.args);
    EXPECT_FALSE(a.ok) << c.name;
    ASSERT_TRUE(a.value.is_string()) << a.value;
    // Cuts the answer to the expected length, so a text may continue beyond what the table lists.
    EXPECT_EQ(a.value.get<std::string>().substr(0, c.error.size()), c.error) << c.name << " " << c.args.dump();
  }
}

}  // namespace
}  // namespace velto::commands::mission
