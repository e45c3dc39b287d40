/*
 * Drives the mission evidence commands through a real dispatcher against a temporary vault, with
 * faked agents. The first test follows one mission from no record, through linking a git folder
 * and a later commit, to prepared and saved drafts, so its calls depend on their order. The second
 * puts hand-written link files in the vault and checks what the readers accept and refuse. The
 * third sends bad arguments, compares the exact error texts and then checks that the vault was
 * left untouched.
 */
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "testing/agent_fakes.h"
#include "testing/temp_home.h"
#include "testing/vault_fixture.h"

namespace velto::commands::mission {
namespace {

using json::Json;
using testing::write_file;
namespace stdfs = std::filesystem;

// These names can be called with nothing but a vault and a mission, so the loops below can run
// them without extra arguments. The create and save commands need more and are tested by name.
const char* const kEvidenceCommands[] = {"mission_work_link_get", "mission_work_summary", "mission_file_activity",
                                         "mission_ai_sessions",   "mission_work_draft_prepare", "mission_work_draft_get"};

// Accepts a UTC time spelled with "+00:00" and a fraction of no, 3, 6 or 9 digits:
// "2026-01-01T00:00:00.123+00:00" matches, while a "Z" ending or a two-digit fraction does not.
// regex_match must cover the whole string, so trailing text fails too.
bool is_plus_offset_time(const std::string& t) {
  static const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  return std::regex_match(t, form);
}

// GoogleTest builds a new fixture for each test, so no link or draft carries over from one test to
// the next.
struct EvidenceCommands : ::testing::Test {
  const std::string& vault() const { return fakes.vault(); }
  // Fills in the vault and mission only where the caller gave none, which lets a refusal test
  // replace either one and keep the other valid.
  lib::Answer call(const std::string& name, Json args = Json::object()) {
    if (!args.contains("vaultPath")) args["vaultPath"] = vault();
    if (!args.contains("missionId")) args["missionId"] = "msn_demo1";
    return dispatcher.call({name, std::move(args), {}});
  }
  std::string link_file() const { return vault() + "/.velto/missions/msn_demo1/work-link.json"; }
  testing::FakeAgents fakes;
  testing::TempDir work, tmp;
  // Must stay above the dispatcher: members are built in declaration order, and the dispatcher is
  // built from this state.
  lib::AppState state;
  lib::Dispatcher dispatcher{state};
};

TEST_F(EvidenceCommands, LinkThenEveryEvidenceCommandAnswersItsRecord) {
  testing::git_in(work.path(), {"init", "-q"});
  write_file(work / "a.txt", "a\n");
  // This commit exists before the link is made, so it becomes the start commit and must not be
  // counted in the summary.
  testing::commit_all(work.path(), "start", "2025-12-31T10:00:00Z");

  // mission_work_draft_prepare is left out because it fails without a link ("no work folder
  // linked", checked in the last test). The others answer success with null, so a caller can tell
  // "nothing yet" from an error.
  for (const char* name : {"mission_work_link_get", "mission_work_summary", "mission_file_activity", "mission_ai_sessions",
                           "mission_work_draft_get"}) {
    auto none = call(name);
    ASSERT_TRUE(none.ok) << name << ": " << none.value;
    EXPECT_TRUE(none.value.is_null()) << name;
  }
  auto created = call("mission_work_link_create", {{"folderPath", work.path()}});
  ASSERT_TRUE(created.ok) << created.value;
  EXPECT_EQ(created.value["isGitRepo"], true);
  // A full SHA-1 commit id in hex, not an abbreviated one.
  EXPECT_EQ(created.value["startCommit"].get<std::string>().size(), 40u);
  EXPECT_EQ(created.value["workLinkPath"], link_file());
  // The link time is read from the file because the command's answer has no such member.
  auto stored = json::parse(testing::read_file(link_file()));
  EXPECT_TRUE(is_plus_offset_time(stored["linkedAt"])) << stored["linkedAt"];

  auto got = call("mission_work_link_get");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.value, created.value);

  write_file(work / "b.txt", "b\n");
  testing::commit_all(work.path(), "Add b", "2030-01-01T10:00:00Z");
  auto summary = call("mission_work_summary");
  ASSERT_TRUE(summary.ok) << summary.value;
  EXPECT_EQ(summary.value["baseline"], "startCommit");
  // Two commits exist in the folder by now. Only "Add b" comes after the start commit, so the
  // count is 1.
  EXPECT_EQ(summary.value["commitsCount"], 1);
  EXPECT_EQ(summary.value["commits"][0]["message"], "Add b");

  auto activity = call("mission_file_activity");
  ASSERT_TRUE(activity.ok) << activity.value;
  EXPECT_EQ(activity.value["missionId"], "msn_demo1");
  auto sessions = call("mission_ai_sessions");
  ASSERT_TRUE(sessions.ok) << sessions.value;
  EXPECT_EQ(sessions.value["detected"], false);

  // With no useAgent argument the draft is made without an agent.
  auto mechanical = call("mission_work_draft_prepare");
  ASSERT_TRUE(mechanical.ok) << mechanical.value;
  EXPECT_EQ(mechanical.value["kind"], "mechanical");
  EXPECT_TRUE(is_plus_offset_time(mechanical.value["generatedAt"])) << mechanical.value;

  // Inside the raw string, \n stays as two characters and is a JSON escape, which decoding turns
  // into the line break expected in the markdown. The separate "\n" after it ends the JSONL
  // record.
  write_file(tmp / "answer.jsonl",
             R"({"type":"item.completed","item":{"id":"i","type":"agent_message","text":"## What was produced\nb"}})" "\n");
  fakes.set_env("FAKE_AGENT_FIXTURE", tmp / "answer.jsonl");
  // A null locale is accepted as an optional argument, not refused as a wrong type.
  auto agent = call("mission_work_draft_prepare", {{"useAgent", true}, {"agent", "codex"}, {"locale", nullptr}});
  ASSERT_TRUE(agent.ok) << agent.value;
  EXPECT_EQ(agent.value["kind"], "agent");
  EXPECT_EQ(agent.value["agentId"], "codex");
  EXPECT_EQ(agent.value["markdown"], "## What was produced\nb");
  // Asking for an agent without naming one still succeeds: the problem is reported inside the
  // answer as agentError, so callers must look there as well as at ok.
  auto no_agent = call("mission_work_draft_prepare", {{"useAgent", true}, {"agent", nullptr}});
  ASSERT_TRUE(no_agent.ok) << no_agent.value;
  EXPECT_EQ(no_agent.value["agentError"], "no agent selected");

  // The two spaces before the last newline are there to show that saving and reading back neither
  // trims nor reformats the text.
  auto saved = call("mission_work_draft_save", {{"markdown", "## Mine\n\nkept as typed  \n"}});
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_TRUE(saved.value.is_null());
  auto note = call("mission_work_draft_get");
  ASSERT_TRUE(note.ok);
  EXPECT_EQ(note.value, "## Mine\n\nkept as typed  \n");
}

TEST_F(EvidenceCommands, StoredLinksAreReadByTheRecordRules) {
  // A null start commit, no lastScannedAt and an unknown key are read.
  write_file(link_file(), R"({"missionId":"msn_demo1","workPath":")" + work.path() +
                              R"(","linkedAt":"2026-01-01T00:00:00+00:00","startCommit":null,"lastProgressPointAt":null,"localOnly":true,"nextField":[1]})");
  auto got = call("mission_work_link_get");
  ASSERT_TRUE(got.ok) << got.value;
  // Comparing the dumped text fixes the member order as well as the values, and shows that the
  // unknown nextField is not passed on.
  EXPECT_EQ(got.value.dump(), R"({"missionId":"msn_demo1","workPath":")" + work.path() +
                                  R"(","isGitRepo":false,"startCommit":null,"workLinkPath":")" + link_file() + R"("})");
  auto summary = call("mission_work_summary");
  ASSERT_TRUE(summary.ok) << summary.value;
  EXPECT_EQ(summary.value["baseline"], "noGit");

  // Without localOnly every reader fails with the reader's message.
  write_file(link_file(), R"({"missionId":"msn_demo1","workPath":"/w","linkedAt":"t"})");
  for (const char* name : kEvidenceCommands) {
    // This command is excused from the check, so the loop covers the other five.
    if (std::string(name) == "mission_work_draft_get") continue;
    auto bad = call(name);
    ASSERT_FALSE(bad.ok) << name;
    // rfind with position 0 is a "starts with" test. The rest of the message is a position in the
    // file, which is not pinned here.
    EXPECT_EQ(bad.value.get<std::string>().rfind("missing field `localOnly` at line", 0), 0u) << name << bad.value;
  }
}

TEST_F(EvidenceCommands, RefuseWithTheirTexts) {
  std::string missing = vault() + "/nowhere";
  for (const char* name : kEvidenceCommands) {
    // Both the vault and the mission id are bad, yet the vault error is expected: the vault must
    // be checked first.
    auto a = call(name, {{"vaultPath", missing}, {"missionId", "bad"}});
    EXPECT_EQ(a.value, "Vault path does not exist: " + missing) << name;
  }
  // The loop variables are copies, so setting vaultPath on extra does not touch the list. The "~"
  // must come back as typed, not expanded to the home folder.
  for (auto [name, extra] : {std::pair{"mission_work_link_create", Json{{"folderPath", "/"}}},
                             std::pair{"mission_work_draft_save", Json{{"markdown", "x"}}}}) {
    extra["vaultPath"] = "~";
    EXPECT_EQ(call(name, extra).value, "Vault path does not exist: ~") << name;
  }
  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  // Each row leaves the other arguments usable so that the expected text can have one cause. For
  // example, "/" is an existing folder, so in the second row the mission id is what gets refused.
  // In the agent rows, correcting "robot" to "codex" lets the check reach useAgent.
  const Case cases[] = {
      {"mission_work_link_create", {{"folderPath", "~/x"}}, "Work folder does not exist: ~/x"},
      {"mission_work_link_create", {{"missionId", "msn_../x"}, {"folderPath", "/"}}, "Invalid mission id: msn_../x"},
      {"mission_work_summary", {{"missionId", "msn_ab"}}, "Invalid mission id: msn_ab"},
      {"mission_work_draft_prepare", Json::object(), "no work folder linked"},
      {"mission_work_draft_save", {{"missionId", "msn_a/b"}, {"markdown", "x"}}, "Invalid mission id: msn_a/b"},
      // An unknown agent is refused in its turn, before the later bad argument.
      {"mission_work_draft_prepare",
       {{"agent", "robot"}, {"useAgent", "yes"}},
       "invalid args `agent` for command `mission_work_draft_prepare`: unknown variant `robot`, expected one of "
       "`claude_code`, `codex`, `opencode`, `pi`, `gemini`"},
      {"mission_work_draft_prepare",
       {{"agent", "codex"}, {"useAgent", "yes"}},
       "invalid args `useAgent` for command `mission_work_draft_prepare`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"mission_work_link_create", Json::object(),
       "invalid args `folderPath` for command `mission_work_link_create`: command mission_work_link_create missing "
       "required key folderPath"},
  };
  for (const auto& c : cases) {
    auto a = call(c.name, c.args);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.value, c.error) << c.name;
  }
  // Checked after all the calls above, so a refusal that had already created its folder or ignore
  // file would show here.
  EXPECT_FALSE(stdfs::exists(vault() + "/.velto"));
  EXPECT_FALSE(stdfs::exists(vault() + "/.gitignore"));
}

}  // namespace
}  // namespace velto::commands::mission
