/*
 * Turns the section changes of a client return into prompts, runs an agent on them and gives back
 * a Markdown report or the reason there is none. The language is chosen once from the locale and
 * put into both prompts, so that they agree. Streamed events gather in one local output, which is
 * examined after the run returns. Remaining text decides success; collected errors matter only
 * when the report is blank.
 */
#include "mission_cycle/agent_analysis.h"

#include <fmt/format.h>

#include "ai_agents/dispatch.h"
#include "core/text.h"
#include "mission_cycle/mission_note.h"

namespace velto::mission_cycle {

// Only the prefix counts, so region and separator play no part: "FR_ca" is lowered to "fr_ca" and
// gives French. An absent locale is tested before it is read.
std::string report_language(const std::optional<std::string>& locale) {
  return locale && text::starts_with(text::ascii_lower(*locale), "fr") ? "French" : "English";
}

std::string semantic_system_prompt(std::string_view language) {
  return fmt::format(
      "You are Velto's mission-cycle analyst. Write in {}. You help an expert understand a client's edited mission "
      "document. Return only Markdown, no code fence. Do not restate raw diffs. Interpret intent, objections, "
      "implicit requests, business risk, and recommended next actions. Be concrete and useful.",
      language);
}

std::string semantic_user_prompt(std::string_view mission_id, std::uint32_t version, std::string_view language,
                                 const std::vector<MissionSemanticChange>& changes) {
  std::string context;
  // The separator goes between blocks only, and no changes leave the context empty. Each before
  // and after text has its own limit of 2500 characters, so a long section does not shorten the
  // others, but the prompt still grows with the number of changes.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& c = changes[i];
    if (i > 0) context += "\n---\n";
    context += fmt::format("## {}\nKind: {}\nBefore:\n{}\n\nAfter:\n{}\n", c.section, display_name(c.kind),
                           truncate_for_prompt(c.before, 2500), truncate_for_prompt(c.after, 2500));
  }
  return fmt::format(
      "Analyze this signed client return for mission `{}` version {}.\n\nWrite a concise narrative report in {}. Use "
      "exactly these Markdown headings:\n\n# Semantic client report\n## What the client kept\n## What the client "
      "changed and why it may matter\n## What the client added\n## What the client removed or resisted\n## Implicit "
      "requests and weak signals\n## Recommended next actions\n\nFor each heading, synthesize meaning. Do not merely "
      "count sections. If the evidence is weak, say so explicitly. Recommended actions must be specific next moves "
      "for the expert.\n\nChanged section context:\n\n{}\n",
      mission_id, version, language, context);
}

void collect_semantic_agent_output(SemanticAgentOutput& output, const ai_agents::AiAgentStreamEvent& event) {
  using Kind = ai_agents::AiAgentStreamEvent::Kind;
  // An error does not end the collection: text arriving after it is still joined.
  if (event.kind == Kind::TextDelta) output.text += event.text;
  else if (event.kind == Kind::Error) output.errors.push_back(event.message);
}

std::string truncate_for_prompt(std::string_view text, std::size_t max) {
  std::size_t count = 0, i = 0;
  while (i < text.size()) {
    // Tested only while bytes remain, so a text of exactly `max` characters gets no marker. The
    // index moves by whole characters, so the cut never splits one.
    if (count == max) return std::string(text.substr(0, i)) + "\n[truncated]";
    unsigned char b = static_cast<unsigned char>(text[i]);
    i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;  // the text is valid UTF-8
    ++count;
  }
  return std::string(text);
}

std::string strip_wrapping_markdown_fence(std::string_view input) {
  std::string t = text::trim(input);
  if (t.size() < 3 || !text::starts_with(t, "```")) return t;
  auto lines = split_lines(t);
  std::string rest;
  // The opening line is dropped whole, with any language name on it. A lone "```" leaves nothing
  // here, fails the closing test below and comes back as it was.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (i > 1) rest += '\n';
    rest += lines[i];
  }
  if (rest.size() >= 3 && text::ends_with(rest, "```")) return text::trim(std::string_view(rest).substr(0, rest.size() - 3));
  return t;
}

SemanticAgentResult run_semantic_agent_analysis(const std::string& vault, std::string_view mission_id,
                                                std::uint32_t version, const std::vector<MissionSemanticChange>& changes,
                                                const ai_agents::AiAgentId& agent,
                                                const std::optional<std::string>& locale) {
  std::string language = report_language(locale);
  ai_agents::AiAgentStreamRequest request;
  request.agent = agent;
  request.message = semantic_user_prompt(mission_id, version, language, changes);
  request.system_prompt = semantic_system_prompt(language);
  request.vault_path = text::utf8_lossy(vault);
  request.permission_mode = ai_agents::AiAgentPermissionMode::Safe;
  SemanticAgentOutput output;
  // A throw discards the text streamed so far and becomes the failure reason.
  try {
    ai_agents::run_ai_agent_stream(request, [&](ai_agents::AiAgentStreamEvent e) { collect_semantic_agent_output(output, e); });
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
  std::string report = strip_wrapping_markdown_fence(output.text);
  // Tested after the fence is removed, so an answer of "```\n```" counts as empty. The first
  // collected error is then the reason given.
  if (text::trim_view(report).empty())
    return {false, output.errors.empty() ? "agent returned an empty semantic report" : output.errors.front()};
  return {true, strip_wrapping_markdown_fence(report)};
}

}  // namespace velto::mission_cycle
