/*
 * Checks drafts at two levels: the text builders on evidence filled in by hand, and the whole
 * preparation on real folders and repositories in temporary directories. The link file is written
 * by hand, so that the link time is fixed and file or commit times can be placed before or after
 * it. The agent tests use fake command-line agents with a prepared answer, and look at both what
 * the agent was given and what became of its text. Where an agent gives no usable text, the
 * expected result is the mechanical draft with a reason beside it.
 */
#include "mission_work_link/draft.h"

#include <filesystem>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/text.h"
#include "git/runner.h"
#include "mission_cycle/error.h"
#include "mission_work_link/work_link.h"
#include "testing/agent_fakes.h"
#include "testing/errors.h"
#include "testing/temp_home.h"
#include "testing/vault_fixture.h"

namespace velto::mission_work_link {
namespace {

using testing::write_file;
namespace stdfs = std::filesystem;

constexpr const char* kId = "msn_draft1";
constexpr const char* kGeneratedAt = "2026-03-04T09:15:02.120+00:00";
constexpr long long kLinked = 1767225600;  // 2026-01-01T00:00:00Z

// The link time is the same instant as kLinked, so an offset from kLinked is an offset from the
// link. `start` is stored as given, so the commit it names has to exist before this is called.
void link(const std::string& vault, const std::string& folder, std::optional<std::string> start = std::nullopt) {
  WorkLink l{kId, folder, "2026-01-01T00:00:00+00:00", std::move(start), std::nullopt, std::nullopt, true};
  write_file(work_link_path(vault, kId), json::dump_pretty(to_json(l)));
}

// The draft of a folder with no repository, no sessions and no recent files: the assistance and
// file sections are left out, but the activity line stays with its zeros. The agent tests expect
// this same text as the fallback.
const char* kUntouchedDraft =
    "## What was produced\n"
    "_No committed activity detected yet for this mission._\n"
    "\n"
    "## Activity\n"
    "- 0 commit(s), 0 file(s) changed, +0 / -0 lines.\n";
// The evidence of that same folder. Unlike the draft it spells out each absence, so the agent is
// told that nothing was found and need not infer it.
const char* kUntouchedEvidence =
    "- No commits detected since the mission was linked.\n"
    "- Uncommitted changes present: no.\n"
    "- No Claude Code/Codex session detected for the linked folder.\n"
    "- No recent filesystem activity detected for the linked folder.\n";

TEST(FormatDuration, RoundsToTheNearestMinute) {
  // Half a minute rounds up: 29 s stays under a minute, 30 s is 1m, and 3570 s is 59.5 minutes,
  // which must become 1h and not 60m. A negative length reads as less than a minute. For the
  // largest value, adding 30 before dividing would overflow; its remainder over whole minutes is 7
  // s, so it rounds down.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "<1m"},    {29, "<1m"},      {-5, "<1m"},   {30, "1m"},    {89, "1m"},
      {3569, "59m"}, {3570, "1h"},     {5400, "1h 30m"}, {7170, "2h"}, {90000, "25h"},
      {std::numeric_limits<std::int64_t>::max(), "2562047788015215h 30m"},
  };
  for (auto [seconds, text] : cases) EXPECT_EQ(format_duration(seconds), text) << seconds;
}

TEST(DraftTexts, ListEightInTheDraftAndTwelveInTheEvidence) {
  WorkEvidence e;
  e.summary.workPath = "/w";
  // The session counts all differ, so that two swapped fields would show in the text.
  e.sessions.detected = true;
  e.sessions.sessions_count = 2;
  e.sessions.supervised_seconds = 5400;
  e.sessions.prompts_count = 7;
  e.sessions.assistant_messages_count = 9;
  e.sessions.tool_calls_count = 11;
  // Ten mentions and, below, twelve files exceed the eight that the draft names: its lists end at
  // m8 and f8, while the evidence keeps all of them.
  for (int i = 1; i <= 10; ++i) e.sessions.file_mentions.push_back(fmt::format("src/m{}.rs", i));
  e.files.detected = true;
  e.files.activeDaysCount = 3;
  e.files.activeFilesCount = 10000;
  e.files.scanLimited = true;
  for (int i = 1; i <= 12; ++i) e.files.recentFiles.push_back({fmt::format("f{}", i), 0});

  // The 9 assistant messages are missing here on purpose of the format: that count is stated in
  // the agent's evidence alone.
  EXPECT_EQ(mechanical_draft(e),
            "## What was produced\n"
            "_No committed activity detected yet for this mission._\n"
            "\n"
            "## Activity\n"
            "- 0 commit(s), 0 file(s) changed, +0 / -0 lines.\n"
            "\n"
            "## AI assistance evidence\n"
            "- 2 session(s), 1h 30m of supervised assistance, 7 prompt(s), 11 tool call(s).\n"
            "- Files mentioned by agents: src/m1.rs, src/m2.rs, src/m3.rs, src/m4.rs, src/m5.rs, src/m6.rs, src/m7.rs, "
            "src/m8.rs.\n"
            "\n"
            "## File activity evidence\n"
            "- Activity detected on 3 day(s), across 10000 recent file(s).\n"
            "- Scan capped at 10000 files; activity may be incomplete.\n"
            "- Recent files: f1, f2, f3, f4, f5, f6, f7, f8.\n");
  std::string mentions, files;
  for (int i = 1; i <= 10; ++i) mentions += fmt::format("  - src/m{}.rs\n", i);
  for (int i = 1; i <= 12; ++i) files += fmt::format("  - f{}\n", i);
  EXPECT_EQ(agent_evidence(e),
            "- No commits detected since the mission was linked.\n"
            "- Uncommitted changes present: no.\n"
            "- AI sessions linked to this folder: 2 session(s), 1h 30m supervised assistance, 7 prompt(s), 9 assistant "
            "message(s), 11 tool call(s).\n"
            "- Files mentioned in AI sessions:\n" +
                mentions +
                "- Filesystem activity: activity detected on 3 day(s), 10000 recent file(s).\n"
                "- Filesystem scan capped at 10000 files; activity may be incomplete.\n"
                "- Recent files by modification time:\n" +
                files);
  // A repository's evidence says nothing about files.
  e.summary.isGitRepo = true;
  // `files.detected` is still true at this point, so the repository flag alone removes the
  // section.
  EXPECT_EQ(agent_evidence(e).find("Filesystem"), std::string::npos);
}

TEST(Drafts, MechanicalDraftOfAGitFolderLeavesFilesOut) {
  testing::TempHome home;
  testing::TempDir vault, work;
  testing::git_in(work.path(), {"init", "-q"});
  write_file(work / "a.txt", "a\n");
  testing::commit_all(work.path(), "start", "2025-12-31T10:00:00Z");
  // Linked at the first commit, so the log range begins after it and "start" is not listed in the
  // draft.
  link(vault.path(), work.path(), text::trim(*git::git_stdout(work.path(), {"rev-parse", "HEAD"})));
  write_file(work / "a.txt", "a\nb\nc\n");
  testing::commit_all(work.path(), "Add parser", "2026-01-01T10:00:00Z");
  write_file(work / "a.txt", "a\nB\nc\n");
  testing::commit_all(work.path(), "Fix typo", "2026-01-01T11:00:00Z");
  write_file(work / "untracked.txt", "u\n");

  auto draft = prepare_work_draft_internal(vault.path(), kId, {}, kGeneratedAt);
  auto s = work_summary(vault.path(), kId);
  ASSERT_EQ(s->commits.size(), 2u);
  // Newest commit first. The first edit adds b and c (+2), the second replaces b with B (+1 / -1),
  // which makes +3 / -1 on one path. The untracked file enters neither the counts nor the text.
  EXPECT_EQ(draft.markdown, fmt::format("## What was produced\n"
                                        "- Fix typo ({})\n"
                                        "- Add parser ({})\n"
                                        "\n"
                                        "## Activity\n"
                                        "- 2 commit(s), 1 file(s) changed, +3 / -1 lines.\n",
                                        s->commits[0].shortSha, s->commits[1].shortSha));
  // An absent agent and an absent error are written as null; the keys stay.
  EXPECT_EQ(json::dump_compact(to_json(draft)),
            json::dump_compact(json::Json{{"missionId", kId},
                                          {"markdown", draft.markdown},
                                          {"kind", "mechanical"},
                                          {"agentId", nullptr},
                                          {"agentError", nullptr},
                                          {"generatedAt", kGeneratedAt}}));
}

TEST(Drafts, UntouchedFolderAndErrors) {
  testing::TempHome home;
  testing::TempDir vault, work;
  write_file(work / "old.txt", "o\n");
  // Writing the file stamps it with the current time, which could count as activity after the
  // link. Ten seconds before the link keeps it out of the file evidence.
  testing::set_mtime(work / "old.txt", kLinked - 10);
  link(vault.path(), work.path());
  auto draft = prepare_work_draft_internal(vault.path(), kId, {}, kGeneratedAt);
  EXPECT_EQ(draft.markdown, kUntouchedDraft);

  auto error_of = [&](const std::string& id) {
    return testing::error_of<mission_cycle::CycleError>([&] { prepare_work_draft(vault.path(), id, {}); });
  };
  EXPECT_EQ(error_of("msn_other"), "no work folder linked");
  // Refused for its form: if the id were merely looked up, the error would be the one for a
  // missing link.
  EXPECT_EQ(error_of("msn_.."), "Invalid mission id: msn_..");
}

TEST(Drafts, SavedNoteIsReplacedWholeAndReadBack) {
  testing::TempDir vault;
  EXPECT_FALSE(read_work_draft(vault.path(), kId));
  // The first note is longer than the second, so a save that overwrote without truncating would
  // leave its tail behind.
  save_work_draft(vault.path(), kId, "## A long first note\n");
  save_work_draft(vault.path(), kId, "## Short\n");
  EXPECT_EQ(read_work_draft(vault.path(), kId), "## Short\n");
  EXPECT_EQ(testing::read_file(vault / ".velto/missions/msn_draft1/progress-note.md"), "## Short\n");

  testing::TempDir outside;
  testing::TempDir other;
  // The vault's `.velto` leads to another folder, so the mission path looks local but resolves
  // outside the vault.
  stdfs::create_symlink(outside.path(), other / ".velto");
  EXPECT_EQ(testing::error_of<mission_cycle::CycleError>([&] { save_work_draft(other.path(), kId, "x"); }),
            "target path escapes the vault");
  // The refusal has to come before any folder is created, not just before the note is written.
  EXPECT_TRUE(stdfs::is_empty(outside.path()));
}

// A linked folder without evidence plus fake agents. Since the evidence is the same for each test,
// a difference in the result comes from the agent's side.
struct AgentDrafts : ::testing::Test {
  AgentDrafts() {
    write_file(work / "old.txt", "o\n");
    // Dated before the link, so that the mechanical draft is exactly kUntouchedDraft and the
    // evidence exactly kUntouchedEvidence.
    testing::set_mtime(work / "old.txt", kLinked - 10);
    link(fakes.vault(), work.path());
  }
  WorkDraft prepare(bool use_agent, std::optional<std::string> agent, std::optional<std::string> locale = {}) {
    return prepare_work_draft_internal(fakes.vault(), kId, {std::move(locale), use_agent, std::move(agent)},
                                       kGeneratedAt);
  }
  // Sets what the fake agent prints from now on; a later call replaces the file, so a test can
  // change the answer between runs.
  void answer(const std::string& jsonl) {
    write_file(tmp / "answer.jsonl", jsonl);
    fakes.set_env("FAKE_AGENT_FIXTURE", tmp / "answer.jsonl");
  }
  // One line of Codex's JSON event stream carrying a finished agent message. The newline ends the
  // event, so several results can be joined.
  static std::string codex_text(const std::string& text) {
    return json::dump_compact(json::Json{{"type", "item.completed"},
                                         {"item", {{"id", "i"}, {"type", "agent_message"}, {"text", text}}}}) +
           "\n";
  }
  testing::FakeAgents fakes;
  testing::TempDir work, tmp;
};

TEST_F(AgentDrafts, TheAgentGetsTheEvidenceAndItsTextBecomesTheDraft) {
  // The blank space around the answer must be trimmed from the draft, while the line break inside
  // it stays.
  answer(codex_text("\n  ## What was produced\nThe parser.\n  "));
  auto draft = prepare(true, "codex", "fr");
  EXPECT_EQ(draft.kind, WorkDraftKind::Agent);
  EXPECT_EQ(draft.markdown, "## What was produced\nThe parser.");
  EXPECT_EQ(draft.agentId, "codex");
  EXPECT_FALSE(draft.agentError);
  // The prompt is the last argument and holds both the system text and the request, so this pins
  // the wording of the two together with the evidence that ends it.
  EXPECT_EQ(fakes.argv().back(),
            std::string("System instructions:\n"
                        "You are Velto's mission progress assistant. Return only Markdown, no code fence. Base every "
                        "statement strictly on the supplied evidence. Never invent work that is not in the evidence.\n"
                        "\n"
                        "User request:\n"
                        "Prepare a short mission progress note. Write in the language of locale `fr`.\n"
                        "\n"
                        "Use exactly these Markdown headings:\n"
                        "\n"
                        "## What was produced\n"
                        "## What changed\n"
                        "## Decisions\n"
                        "## Open questions\n"
                        "\n"
                        "Under \"Decisions\" and \"Open questions\", only list points you can ground in the evidence. "
                        "If none are evident, say so plainly. Be concise and concrete.\n"
                        "\n"
                        "Evidence:\n") +
                kUntouchedEvidence);
  // Locale absent: English is asked for.
  prepare(true, "codex");
  // The earlier run asked for `fr`, so finding `en` shows that the arguments are those of the
  // second run.
  EXPECT_NE(fakes.argv().back().find("locale `en`."), std::string::npos);
}

TEST_F(AgentDrafts, AnAgentProblemKeepsTheMechanicalDraftWithTheReason) {
  // What differs between the failures. `agent_id` stays empty when no agent was tried, and names
  // the agent once one was chosen, even if it could not be run.
  struct Outcome {
    std::optional<std::string> agent_id;
    std::string error;  // a prefix of agentError; empty: none
  };
  auto check = [&](const WorkDraft& d, const Outcome& o) {
    EXPECT_EQ(d.kind, WorkDraftKind::Mechanical);
    EXPECT_EQ(d.markdown, kUntouchedDraft);
    EXPECT_EQ(d.agentId, o.agent_id);
    if (o.error.empty()) {
      EXPECT_FALSE(d.agentError);
    } else {
      // ASSERT leaves the lambda here, so the dereference below is not reached with an empty
      // error.
      ASSERT_TRUE(d.agentError);
      // `rfind` at position 0 tests for a prefix, which lets the reason carry further detail after
      // the expected words.
      EXPECT_EQ(d.agentError->rfind(o.error, 0), 0u) << *d.agentError;
    }
  };
  answer(codex_text("never shown"));
  // Without `useAgent` the named agent is ignored, and that is no error: both agent fields stay
  // empty.
  check(prepare(false, "codex"), {std::nullopt, ""});
  check(prepare(true, std::nullopt), {std::nullopt, "no agent selected"});
  // Has to stand before the first real run, which would leave a recorded argument list.
  EXPECT_FALSE(stdfs::exists(fakes.record_dir() + "/argv"));  // nothing was run

  // Only white space: trimming leaves nothing, and an empty note must not replace the mechanical
  // one.
  answer(codex_text(" \n\t "));
  check(prepare(true, "codex"), {"codex", "agent returned an empty draft"});

  // A failing exit before any text: the runtime's Error for it.
  answer("");
  fakes.set_env("FAKE_AGENT_EXIT", "3");
  fakes.set_env("FAKE_AGENT_STDERR", "boom: quota");
  check(prepare(true, "codex"), {"codex", "boom: quota"});
  // Cleared so that the cases below fail for their own reason and not through this exit code.
  fakes.set_env("FAKE_AGENT_EXIT", std::nullopt);
  fakes.set_env("FAKE_AGENT_STDERR", std::nullopt);

  testing::TempDir other;
  fakes.set_active_vault(other.path());
  check(prepare(true, "codex"), {"codex", "Vault path must match the active vault"});
  // Restored, or the next case would stop at the vault check and never get to look for the CLI.
  fakes.set_active_vault(fakes.vault());

  // Comes last because the agent is not installed again.
  fakes.uninstall("codex");
  check(prepare(true, "codex"), {"codex", "Codex CLI not found"});
}

TEST_F(AgentDrafts, AnErrorThenTextGivesTheText) {
  // An error event in the stream does not decide the outcome by itself: text that arrives after it
  // still becomes the draft, and the error is not reported.
  answer(R"({"type":"error","message":"rate limited, retrying"})"
         "\n"
         R"({"type":"message","role":"assistant","content":"## What was produced\nNothing yet."})"
         "\n");
  auto draft = prepare(true, "gemini");
  EXPECT_EQ(draft.kind, WorkDraftKind::Agent);
  EXPECT_EQ(draft.markdown, "## What was produced\nNothing yet.");
  EXPECT_EQ(draft.agentId, "gemini");
  EXPECT_FALSE(draft.agentError);
}

}  // namespace
}  // namespace velto::mission_work_link
