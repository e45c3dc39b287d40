/*
 * Runs the two skill-extraction commands through the dispatcher over made-up session logs, with a
 * fake claude program that answers from a fixture. The scan is checked for its progress events,
 * the input given to the agent and the reuse of its cached result; the skill extraction for its
 * answer and the notes it writes into the vault.
 */
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "testing/agent_fakes.h"

namespace velto::commands::ai {
namespace {

namespace stdfs = std::filesystem;
using json::Json;

// A new App starts with an empty sink, so events() shows only what was emitted through that
// instance.
struct App {
  std::shared_ptr<lib::RecordingEventSink> sink = std::make_shared<lib::RecordingEventSink>();
  lib::AppState state{sink};
  lib::Dispatcher dispatcher{state};
  lib::Answer call(const std::string& name, Json args) { return dispatcher.call({name, std::move(args), {}}); }
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    // Name and compact payload in one string, so a whole sequence of events can be compared at
    // once.
    for (const auto& e : sink->events()) out.push_back(e.name + " " + json::dump_compact(e.payload));
    return out;
  }
};

// Three Claude Code logs and two Codex logs, and the fake `claude` answering the fixture.
struct Sessions : ::testing::Test {
  testing::FakeAgents fx;
  void SetUp() override {
    for (int i = 0; i < 3; ++i)
      testing::write_file(fx.home() + "/.claude/projects/p/s" + std::to_string(i) + ".jsonl", std::string(600, 'c'));
    // One Codex log lies in dated subfolders and the other directly under sessions. Both have to
    // be found: with the three Claude logs they make the sessionCount of 5 expected below.
    testing::write_file(fx.home() + "/.codex/sessions/2025/03/a.jsonl", std::string(700, 'x'));
    testing::write_file(fx.home() + "/.codex/sessions/b.jsonl", std::string(700, 'y'));
    fx.set_env("FAKE_AGENT_STDIN", "1");
    fx.set_env("FAKE_AGENT_FIXTURE", std::string(VELTO_SOURCE_DIR) + "/tests/fixtures/skill-extraction/answer.txt");
  }
};

TEST_F(Sessions, OnboardingScanReportsItsStagesAndCachesPerContext) {
  App app;
  ::testing::internal::CaptureStderr();
  auto first = app.call("extract_onboarding_scan_from_sessions", {{"vaultPath", "~"}, {"userContext", {{"country", "FR"}}}});
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(first.ok) << first.value.dump();
  EXPECT_EQ(app.events(), (std::vector<std::string>{
                              R"(onboarding-scan-progress {"stage":"preparing"})",
                              R"(onboarding-scan-progress {"stage":"scanning","sessionCount":5})",
                              R"(onboarding-scan-progress {"stage":"analyzing"})",
                              R"(onboarding-scan-progress {"stage":"finishing"})",
                          }));
  EXPECT_EQ(first.value["initialDraft"]["specialty"], "legal-compliance");
  EXPECT_EQ(first.value["initialDraft"]["domains"][1]["shortLabel"], "Technologie");
  EXPECT_EQ(first.value["suggestedPersona"], Json({{"needsExpert", false}, {"offersExpertise", true}}));
  // The logs reach the agent on its standard input, while the user context travels in an argument.
  EXPECT_NE(fx.recorded("stdin").find("===== session 1 (agent: "), std::string::npos);
  EXPECT_NE(fx.argv().at(1).find("- Country: FR\n"), std::string::npos);
  // The file name is fixed for this context, so a change to how the cache name is derived shows up
  // here.
  EXPECT_TRUE(stdfs::exists(fx.home() + "/.velto/onboarding-scan-cache."
                                        "42536c4e3e635ef9bbc83960892b8992715335a64d994cd48bf8eb640c17b7a6.json"));

  // From another vault, the same context: the cached draft, without running the agent.
  fx.uninstall("claude");
  App again;
  // The agent is gone by now, so only the cache can answer. Neither the different vault nor the
  // unknown field "other" may lead to a different cache entry.
  auto second = again.call("extract_onboarding_scan_from_sessions",
                           {{"vaultPath", fx.vault()}, {"userContext", {{"country", "FR"}, {"other", 1}}}});
  ASSERT_TRUE(second.ok) << second.value.dump();
  EXPECT_EQ(second.value, first.value);
  // A cached result skips the earlier stages and reports only the last one.
  EXPECT_EQ(again.events(), std::vector<std::string>{R"(onboarding-scan-progress {"stage":"finishing"})"});

  // A country that is not text is refused while the arguments are read, so the event count stays
  // at the one from the call before.
  auto bad = again.call("extract_onboarding_scan_from_sessions", {{"vaultPath", "~"}, {"userContext", {{"country", 3}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(again.events().size(), 1u);
}

TEST_F(Sessions, SkillsAreWrittenIntoTheVaultAndReturned) {
  App app;
  ::testing::internal::CaptureStderr();
  auto answer = app.call("extract_skills_from_sessions", {{"vaultPath", fx.vault()}});
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  ASSERT_EQ(answer.value.size(), 2u);
  EXPECT_EQ(answer.value[0]["name"], "Audit: contrats/baux");
  EXPECT_EQ(answer.value[0]["domainId"], "legal-compliance");
  EXPECT_EQ(answer.value[0].size(), 16u);
  // The skill's name holds a colon and a slash; in the file name both become dashes.
  EXPECT_TRUE(stdfs::exists(fx.vault() + "/Skills/Audit- contrats-baux.md"));
  EXPECT_TRUE(stdfs::exists(fx.vault() + "/Law.md"));
  // Unlike the scan, this command reports no progress.
  EXPECT_TRUE(app.sink->events().empty());
}

}  // namespace
}  // namespace velto::commands::ai
