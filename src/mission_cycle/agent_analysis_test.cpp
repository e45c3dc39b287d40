/*
 * Tests the steps around the agent run without starting an agent: language choice, prompt texts,
 * shortening, fence removal and event collection. Prompts are compared whole, so a change of
 * wording in the code must be repeated here.
 */
#include "mission_cycle/agent_analysis.h"

#include <gtest/gtest.h>

namespace velto::mission_cycle {
namespace {

using Event = ai_agents::AiAgentStreamEvent;

TEST(SemanticAgent, LanguageAndPromptsGolden) {
  for (const char* fr : {"fr", "FR", "fr-FR", "fr_CA", "fr-CA"}) EXPECT_EQ(report_language(std::string(fr)), "French");
  // The absent, one-letter and empty locales check that a value shorter than the prefix falls back
  // to English.
  for (const std::optional<std::string>& en : {std::optional<std::string>(), std::optional<std::string>("de"),
                                               std::optional<std::string>("f"), std::optional<std::string>("")})
    EXPECT_EQ(report_language(en), "English");

  EXPECT_EQ(semantic_system_prompt("French"),
            "You are Velto's mission-cycle analyst. Write in French. You help an expert understand a client's edited "
            "mission document. Return only Markdown, no code fence. Do not restate raw diffs. Interpret intent, "
            "objections, implicit requests, business risk, and recommended next actions. Be concrete and useful.");
  // The removed section has an empty after text, so the prompt ends in three line breaks: one
  // after "After:", one closing the block and one closing the prompt.
  std::vector<MissionSemanticChange> changes = {{"A", MissionSemanticChangeKind::Kept, "a", "a", "s"},
                                                {"B", MissionSemanticChangeKind::Removed, "b", "", "s"}};
  EXPECT_EQ(semantic_user_prompt("msn_abc", 2, "English", changes),
            "Analyze this signed client return for mission `msn_abc` version 2.\n\nWrite a concise narrative report in "
            "English. Use exactly these Markdown headings:\n\n# Semantic client report\n## What the client kept\n## What "
            "the client changed and why it may matter\n## What the client added\n## What the client removed or "
            "resisted\n## Implicit requests and weak signals\n## Recommended next actions\n\nFor each heading, "
            "synthesize meaning. Do not merely count sections. If the evidence is weak, say so explicitly. Recommended "
            "actions must be specific next moves for the expert.\n\nChanged section context:\n\n"
            "## A\nKind: Kept\nBefore:\na\n\nAfter:\na\n\n---\n## B\nKind: Removed\nBefore:\nb\n\nAfter:\n\n\n");
  // With no changes only the heading, its blank line and the final line break remain.
  EXPECT_TRUE(semantic_user_prompt("msn_abc", 2, "English", {}).ends_with("Changed section context:\n\n\n"));
}

TEST(SemanticAgent, TruncationCountsCharacters) {
  std::string e2500, e2501;
  // This letter takes two bytes, so 2500 characters fill 5000 bytes. Counting bytes would cut the
  // first text in half and fail the next check.
  for (int i = 0; i < 2500; ++i) e2500 += "\xC3\xA9";
  e2501 = e2500 + "x";
  EXPECT_EQ(truncate_for_prompt(e2500, 2500), e2500);
  EXPECT_EQ(truncate_for_prompt(e2501, 2500), e2500 + "\n[truncated]");
  // A limit of zero adds no marker when there is nothing to cut.
  EXPECT_EQ(truncate_for_prompt("", 0), "");
}

TEST(SemanticAgent, FenceStripping) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The rows cover a language name after the fence, outer blanks, a fence that opens later in the
  // text, and a lone fence, which must not be read as both opening and closing.
  const Case cases[] = {
      {"```markdown\n# Report\n```", "# Report"},
      {"  ```\n# Report\n\n```  \n", "# Report"},
      {"```markdown\n# Report", "```markdown\n# Report"},  // never closed: kept
      {"# Report\n```js\nx\n```", "# Report\n```js\nx\n```"},
      {" ab ", "ab"},
      {"```", "```"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_wrapping_markdown_fence(c.in), c.out) << c.in;
}

TEST(SemanticAgent, CollectsTextAndErrorsOnly) {
  SemanticAgentOutput out;
  // The thinking piece sits between two halves of one word, so any text taken from it would show
  // in the joined heading. The two errors are separated by another event to check that their order
  // is kept.
  for (const auto& e : {Event::init("s"), Event::text_delta("# He"), Event::thinking_delta("t"), Event::text_delta("ading"),
                        Event::error("one"), Event::completion("codex", 3), Event::error("two"), Event::done()})
    collect_semantic_agent_output(out, e);
  EXPECT_EQ(out.text, "# Heading");
  EXPECT_EQ(out.errors, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace velto::mission_cycle
