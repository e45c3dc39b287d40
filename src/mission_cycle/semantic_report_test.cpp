/*
 * Exercises the report of a client return end to end on real files: building it, saving it as JSON
 * and markdown, serving it again, and falling back when the agent fails. A fixture writes two
 * snapshots and a canned agent answer, and its tests then call `report()` repeatedly on the same
 * folder. Later calls see what earlier ones saved, so the order of steps within a test matters.
 * The last test uses a bare vault to cover errors and texts without sections.
 */
#include "mission_cycle/semantic_report.h"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "mission_cycle/error.h"
#include "mission_cycle/store.h"
#include "testing/agent_fakes.h"
#include "testing/temp_home.h"

namespace velto::mission_cycle {
namespace {

using testing::read_file;
using testing::write_file;

// The pair yields each kind of change: Keep is equal in both, Edit and Edit2 differ, Drop is only
// in the sent text and Added only in the received one. The counts expected below follow from it: 2
// modified + 1 added = 3 sections to reread, and 1 removal.
const char* kSent = "# M\n## Keep\nk\n## Edit\nold\n## Edit2\nold\n## Drop\nd\n";
const char* kReceived = "# M\n## Keep\nk\n## Edit\nnew\n## Edit2\nnew\n## Added\na\n";

// The sent text is stored under v1 and the received one under v2, so each report here also depends
// on `snapshot_pair_paths` stepping back from the absent v2/sent.md to v1/sent.md. `fixture` is
// initialised from `tmp` and must stay declared after it.
struct Report : ::testing::Test {
  Report() {
    write_snapshot(vault(), "msn_abc", 1, "sent.md", kSent);
    write_snapshot(vault(), "msn_abc", 2, "received.md", kReceived);
    // One line of agent output whose message wraps the report in a markdown fence; the agent test
    // expects the bare heading, so the fence has to be stripped.
    write_file(fixture, R"({"type":"item.completed","item":{"id":"i","type":"agent_message","text":"```markdown\n# Agent report\n```"}})"
                        "\n");
    fakes.set_env("FAKE_AGENT_FIXTURE", fixture);
  }
  const std::string& vault() const { return fakes.vault(); }
  std::string json_path() const { return cycle_dir(vault(), "msn_abc") + "/v2/semantic-report.json"; }
  // No version is passed, so the latest received one, v2, must be found by the code under test.
  MissionSemanticReport report(bool use_agent, std::optional<std::string> agent = "codex") {
    return mission_semantic_report_internal(vault(), "msn_abc", std::nullopt, {"fr", use_agent, std::move(agent)});
  }
  testing::FakeAgents fakes;
  testing::TempDir tmp;
  std::string fixture = tmp / "answer.jsonl";
};

TEST_F(Report, FallbackWrittenThenServedUnchanged) {
  auto r = report(false);
  EXPECT_EQ(r.analysisKind, MissionSemanticReportKind::Fallback);
  EXPECT_FALSE(r.agentId);
  EXPECT_FALSE(r.agentError);
  EXPECT_EQ(r.version, 2u);
  // The hash covers both texts with the separator between them, so a change on either side makes a
  // saved report stale.
  EXPECT_EQ(r.sourceHash, content_hash(std::string(kSent) + "\n---received---\n" + kReceived));
  // Some literals are split right after an escape, as in "\xA9" "es", because a hex escape takes
  // every hex digit that follows: unsplit, the "e" would become part of the escape. The generation
  // time is taken from the result since it differs from run to run.
  EXPECT_EQ(r.markdown,
            "# Rapport s\xC3\xA9mantique client\n\nMission `msn_abc` \xC2\xB7 v2 \xC2\xB7 g\xC3\xA9n\xC3\xA9r\xC3\xA9 le " +
                r.generatedAt +
                "\n\n## Ce que le client a gard\xC3\xA9\n- **Keep** : Le client a conserv\xC3\xA9 la section \xC2\xAB Keep \xC2\xBB."
                "\n\n## Ce que le client a modifi\xC3\xA9\n- **Edit** : Le client a modifi\xC3\xA9 la section \xC2\xAB Edit \xC2\xBB."
                "\n- **Edit2** : Le client a modifi\xC3\xA9 la section \xC2\xAB Edit2 \xC2\xBB."
                "\n\n## Ce que le client a ajout\xC3\xA9\n- **Added** : Le client a ajout\xC3\xA9 la section \xC2\xAB Added \xC2\xBB."
                "\n\n## Ce que le client a retir\xC3\xA9\n- **Drop** : Le client a retir\xC3\xA9 la section \xC2\xAB Drop \xC2\xBB."
                "\n\n## Actions sugg\xC3\xA9r\xC3\xA9" "es\n- Relire 3 section(s) modifi\xC3\xA9" "e(s) ou ajout\xC3\xA9" "e(s) avant de "
                "pr\xC3\xA9parer l'it\xC3\xA9ration suivante.\n- V\xC3\xA9rifier si 1 suppression(s) correspondent \xC3\xA0 un "
                "refus client ou \xC3\xA0 une simplification.\n");
  EXPECT_EQ(read_file(semantic_report_markdown_path(vault(), "msn_abc", 2)), r.markdown);
  // The direct writer gives the library's bytes.
  EXPECT_EQ(read_file(json_path()), json::dump_pretty(json::parse(to_compact_json(r))));

  // The same snapshots and options: the saved report as it was, nothing written.
  auto inode = [&](const std::string& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_ino;
  };
  auto before = inode(json_path()), md_before = inode(semantic_report_markdown_path(vault(), "msn_abc", 2));
  auto again = report(false);
  EXPECT_EQ(to_compact_json(again), to_compact_json(r));
  EXPECT_EQ(inode(json_path()), before);  // files are replaced whole, so a write shows as a new inode
  EXPECT_EQ(inode(semantic_report_markdown_path(vault(), "msn_abc", 2)), md_before);

  // Another received text makes a new report; so does a broken saved one.
  write_snapshot(vault(), "msn_abc", 2, "received.md", kSent);
  // The received text now equals the sent one, so the recomputed hash no longer matches the saved
  // report.
  EXPECT_NE(report(false).sourceHash, r.sourceHash);
  // Valid JSON, but without the other fields of a report; it must be replaced, not raise an error.
  // Finding "markdown" in the file afterwards shows that it was rewritten.
  write_file(json_path(), R"({"missionId":"msn_abc"})");
  EXPECT_EQ(report(false).analysisKind, MissionSemanticReportKind::Fallback);
  EXPECT_NE(read_file(json_path()).find("markdown"), std::string::npos);
}

// Feeds hand-made variants of a good report back in. Only the top-level `sourceHash` may decide,
// wherever it stands among the keys, and the rest of the record must still be readable.
TEST_F(Report, ASavedReportIsServedOnlyWhenItsOwnSourceHashMatches) {
  auto made = report(false);
  std::string good = to_compact_json(made);
  // Each variant starts from a new parse of `good`, so changes do not add up between cases.
  auto with = [&](const std::function<void(json::Json&)>& change) {
    json::Json j = json::parse(good);
    change(j);
    return j.dump();
  };
  std::string hash = made.sourceHash;
  struct Case {
    const char* what;
    std::string saved;
    bool served;
  };
  // Some cases are spliced as text: `good.substr(1)` drops the opening brace so that another first
  // member can be put in front, and cutting the last character removes the closing brace. A key
  // given twice can only be made this way, as a parsed object holds one value per key.
  const Case cases[] = {
      {"as written", good, true},
      {"the hash last", with([](json::Json& j) {
         // The value is copied out before `erase` destroys the member it came from.
         auto h = j["sourceHash"];
         j.erase("sourceHash");
         j["sourceHash"] = h;
       }), true},
      {"a nested sourceHash before it", "{\"extra\":{\"sourceHash\":\"sha256:0\"}," + good.substr(1), true},
      {"only a nested one matches", with([&](json::Json& j) {
         // The right hash sits only inside a change while the top-level one is wrong, so a plain
         // text search for the hash would wrongly accept this report.
         j["sourceHash"] = "sha256:0";
         j["changes"][0]["sourceHash"] = hash;
       }), false},
      {"another hash", with([](json::Json& j) { j["sourceHash"] = "sha256:0"; }), false},
      {"the hash not a text", with([](json::Json& j) { j["sourceHash"] = 1; }), false},
      {"the hash twice", "{\"sourceHash\":\"" + hash + "\"," + good.substr(1), false},
      {"broken after the hash", good.substr(0, good.size() - 1), false},
      {"an array", "[" + good + "]", false},
  };
  for (const auto& c : cases) {
    write_file(json_path(), c.saved);
    auto r = report(false);
    // A served report equals the saved record, its generation time included. Otherwise the file
    // must hold the new record in pretty form, which the compact or broken text saved above does
    // not match.
    if (c.served)
      EXPECT_EQ(to_compact_json(r), to_compact_json(read_semantic_report(json::parse(c.saved)))) << c.what;
    else
      EXPECT_EQ(read_file(json_path()), json::dump_pretty(json::parse(to_compact_json(r)))) << c.what;  // made afresh
  }
}

// A saved fallback with a matching hash does not satisfy a request for an agent, but a saved agent
// report satisfies requests with or without one.
TEST_F(Report, AgentReportReplacesAFallbackAndIsServedAfterwards) {
  auto fallback = report(false);
  auto agent = report(true);
  EXPECT_EQ(agent.analysisKind, MissionSemanticReportKind::Agent);
  EXPECT_EQ(agent.markdown, "# Agent report");
  EXPECT_EQ(agent.agentId, "codex");
  EXPECT_FALSE(agent.agentError);
  EXPECT_EQ(read_file(semantic_report_markdown_path(vault(), "msn_abc", 2)), "# Agent report");
  // The prompt named French and went to the vault folder.
  EXPECT_NE(fakes.argv().back().find("Write a concise narrative report in French"), std::string::npos);

  EXPECT_EQ(to_compact_json(report(false)), to_compact_json(agent));
  EXPECT_EQ(to_compact_json(report(true, "gemini")), to_compact_json(agent));  // the saved agent is not compared
}

// Each step leaves a fallback on disk, and the next request still tries the agent again, which is
// why every step can expect its own reason.
TEST_F(Report, AgentProblemsGiveTheFallbackWithTheReason) {
  auto none = report(true, std::nullopt);
  EXPECT_EQ(none.analysisKind, MissionSemanticReportKind::Fallback);
  EXPECT_FALSE(none.agentId);
  EXPECT_EQ(none.agentError, "no agent selected for semantic report");

  // An empty fixture means a run without any message. The agent's id is still recorded, unlike
  // above where none was chosen.
  write_file(fixture, "");
  auto empty = report(true);
  EXPECT_EQ(empty.agentId, "codex");
  EXPECT_EQ(empty.agentError, "agent returned an empty semantic report");

  // A failing run must carry the agent's stderr into the reason, so the user can see why there is
  // only a fallback.
  fakes.set_env("FAKE_AGENT_EXIT", "3");
  fakes.set_env("FAKE_AGENT_STDERR", "boom");
  auto failing = report(true);
  EXPECT_EQ(failing.analysisKind, MissionSemanticReportKind::Fallback);
  ASSERT_TRUE(failing.agentError);
  EXPECT_NE(failing.agentError->find("boom"), std::string::npos) << *failing.agentError;

  fakes.set_active_vault(std::nullopt);
  auto inactive = report(true);
  EXPECT_EQ(inactive.analysisKind, MissionSemanticReportKind::Fallback);
  ASSERT_TRUE(inactive.agentError);
  EXPECT_FALSE(inactive.agentError->empty());
}

TEST(SemanticReport, ErrorsAndEmptyTexts) {
  testing::TempDir vault;
  // Returns the error's text, or an empty string when nothing was thrown; an exception of another
  // type escapes and fails the test.
  auto error_of = [&](std::optional<std::uint32_t> v, const std::string& id = "msn_abc") {
    try {
      mission_semantic_report_internal(vault.path(), id, v, {});
    } catch (const CycleError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(error_of(std::nullopt, "bad"), "invalid mission_id");
  EXPECT_EQ(error_of(std::nullopt), "mission cycle snapshots not found");
  write_snapshot(vault.path(), "msn_abc", 0, "sent.md", "plain");
  // Version 0 has no earlier version to take a text from. Its sent snapshot exists, so the error
  // comes from reading the missing received.md and carries the system's text.
  EXPECT_NE(error_of(0).find("No such file"), std::string::npos);

  // The texts differ but have no headings, so there are no sections to compare: the change list is
  // empty and the report uses its "nothing found" lines.
  write_snapshot(vault.path(), "msn_abc", 0, "received.md", "text");
  auto r = mission_semantic_report_internal(vault.path(), "msn_abc", std::nullopt, {});
  EXPECT_TRUE(r.changes.empty());
  EXPECT_NE(r.markdown.find("## Ce que le client a gard\xC3\xA9\n- Aucun signal.\n"), std::string::npos);
  EXPECT_TRUE(r.markdown.ends_with("\n- Aucun arbitrage majeur d\xC3\xA9tect\xC3\xA9.\n"));
}

}  // namespace
}  // namespace velto::mission_cycle
