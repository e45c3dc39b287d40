/*
 * Builds the extraction prompt, runs the claude program once with it and returns what the program
 * printed. The prompt is a fixed text with two placeholders, filled first with the taxonomy and
 * then with the block of user facts. The session sample travels separately, on standard input.
 * Failures to start, to take the input or to exit well each become a CommandError with their own
 * wording, checked in that order. The answer itself is not parsed or checked here.
 */
#include "skill_extraction/extractor.h"

#include <memory>

#include <fmt/format.h>

#include "ai_agents/drivers/claude_cli.h"
#include "ai_agents/runtime.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/process.h"
#include "core/text.h"
#include "extraction/taxonomy.h"

namespace velto::skill_extraction {
namespace {

// Both names must match the prompt text letter for letter, since replacement is plain text search:
// a name changed in one place only would go to the model as it stands.
constexpr std::string_view kTaxonomyPlaceholder = "__TAXONOMY_INJECTION__";
// When there is no context this is replaced by nothing, and the line it stood on stays as an empty
// line.
constexpr std::string_view kContextPlaceholder = "__USER_CONTEXT_INJECTION__";

// Each placeholder stands once, alone on its line. English, naming the answer's language.
constexpr std::string_view kPrompt = R"prompt(You are Velto. You build a living professional profile from real client work.

The input below is a sample of recent sessions the user ran with Claude Code, Codex or
other AI command-line tools: prompts, tool calls, files touched, correction patterns.
Produce ONE JSON object that profiles this person as a professional. Filter hard for what
they actually deliver to clients, not for what they happen to tinker with.

__USER_CONTEXT_INJECTION__

==============================================================================
TOOL VS SERVICE — CRITICAL DISCIPLINE
==============================================================================

Frame every skill around the service a client would pay for and the person who ends up
benefiting from it, never around the tool used to produce it.
- Not "Writes Python scripts" but "Automating the monthly reconciliation of supplier
  invoices for a finance team".
- Not "Uses Figma" but "Designing the booking journey of a clinic's patient website".
- Not "Prompts an LLM for contracts" but "Drafting and reviewing commercial leases for
  small landlords".

==============================================================================
BIO POSITIONING — ROLE BEFORE TASKS
==============================================================================

The bio is the public positioning paragraph read by a non-technical client. Write it at
the highest professional level the sessions can defend: the role first, the outcomes it
brings second. Technical work is execution leverage, not the identity. When the output
language is French, write plain French with no English borrowings and no jargon.

==============================================================================
ENGAGEMENT FILTER — NO CURIOSITY, NO R&D
==============================================================================

A pattern becomes a skill only if at least one session shows real client engagement: a
named or implied client, a deadline or milestone, a formal deliverable, or coordination
with other people. Exploration, tutorials, personal tooling and side projects are left out.

==============================================================================
DOMAIN TAXONOMY (closed list, INJECTED at runtime — never invent)
==============================================================================

Pick 1 to 3 domain ids for the profile. Every skill's "domainId" must be an exact id of
this list.

CANONICAL TAXONOMY:
__TAXONOMY_INJECTION__

Hard rules:
- Use only the ids listed above, spelled exactly as listed.
- When no domain fits exactly, take the closest neighbour; never create a new one.
- Granularity belongs in the skill name, not in the domain.

Answers are validated after this run: unknown ids are mapped through the taxonomy's
aliases, and skills whose domain still matches nothing are dropped.

==============================================================================
LANGUAGE — STRICT
==============================================================================

Write in the language of the user's sessions. When they mix languages, use the one that
dominates the last 6 months. One language for the whole profile.

==============================================================================
ENGLISH BAD WORDS — BAN (only if output language is English)
==============================================================================

- "leverage" -> "use"
- "synergy" -> say what works together
- "cutting-edge" -> say what is new
- "best-in-class" -> give the measure
- "robust" -> say what it withstands
- "seamless" -> say what no longer breaks
- "holistic" -> list what is covered
- "empower" -> say what the client can now do
- "innovative" -> say what changed
- "end-to-end" -> name the first and last step
- "passionate" -> show the work instead

==============================================================================
FRENCH BAD WORDS — STRICT BAN (only if output language is French)
==============================================================================

Banned anglicisms and their French replacements:
- "deliverable" -> "livrable"
- "feedback" -> "retour"
- "meeting" -> "réunion"
- "deadline" -> "échéance"
- "challenge" -> "difficulté"
- "process" -> "démarche"
- "insight" -> "constat"
- "roadmap" -> "feuille de route"
- "workshop" -> "atelier"
- "benchmark" -> "comparaison"
- "business" -> "activité"
- "best practice" -> "bonne pratique"
- "use case" -> "cas d'usage"
- "pipeline" -> "chaîne de traitement"
- "scope" -> "périmètre"
- "stakeholder" -> "partie prenante"
Also banned: consultant filler ("accompagner la transformation", "créer de la valeur"),
jargon adverbs ("concrètement", "clairement", "résolument"). Prefer concrete forms: a
verb, an object, a client.

==============================================================================
VOLUMETRY — 5 TO 12 SKILLS
==============================================================================

Return between 5 and 12 skills. Merge near-duplicates and keep the most concrete wording.

==============================================================================
FRESHNESS — 18 MONTHS
==============================================================================

Omit competences not seen in the last 18 months of session timestamps.

==============================================================================
ANONYMIZATION — ABSOLUTE RULE
==============================================================================

No identifying data of clients, projects, accounts or contacts. No verbatim excerpts.
"proof" describes the evidence in your own words. Omit a skill that cannot be told
without leaking someone's identity.

==============================================================================
GRAND PUBLIC TEST
==============================================================================

"name" plus "problemTreated" must tell a non-technical client what they get. Skill names
are 3 to 8 words long.

==============================================================================
DIAGNOSTIC VELTO — OPTIONAL OUTPUT
==============================================================================

List 3 to 5 moments where a deliverable (text, code, plan, analysis) was used without
explicit human review. For each: "extract", a 200 to 400 character paraphrase of what
happened, never verbatim; "dateIso", an ISO timestamp or null; "projectHint", a short
label or null; "guaranteeMissing", one sentence of 15 to 25 words on what a human
signature would have caught. With fewer than 2 defendable moments, return an empty
"diagnostic" list.

==============================================================================
OUTPUT — JSON only, no markdown fences, no commentary
==============================================================================

Two tiers: PUBLIC fields will be displayed on the user's public Velto profile.
PRIVATE fields stay in the user's local vault and serve internal mission
preparation only. Strict separation: do not bleed private content into public
fields.

{
  "bio": "...",
  "strengths": ["...", "...", "..."],
  "watchouts": ["...", "..."],
  "domains": [
    {"id": "consulting-strategy", "shortLabel": "Conseil", "summary": "..."}
  ],
  "skills": [
    {
      "name": "...",
      "summary": "...",
      "domainId": "consulting-strategy",
      "problemTreated": "...",
      "whenToEngage": ["...", "...", "..."],
      "deliverables": ["...", "...", "..."],
      "approach": ["...", "...", "...", "..."],
      "supportingServices": ["...", "..."],
      "toolsUsed": ["...", "..."],
      "proof": "...",
      "exclusions": ["...", "..."],
      "inputsRequired": ["...", "..."],
      "workingPatterns": ["...", "..."],
      "decisionCriteria": ["...", "..."],
      "guardrails": ["...", "..."],
      "antiPatterns": ["...", "..."]
    }
  ],
  "diagnostic": [
    {"extract": "...", "dateIso": "2026-04-15T10:00:00Z", "projectHint": "Q3 strategy memo", "guaranteeMissing": "..."}
  ]
}

The sessions follow. Emit only the JSON object.
)prompt";

// As wide as the heading rules inside the prompt, so the context block looks like one more section
// of it. It is built during static initialization, so code that runs before main in another source
// must not depend on it.
const std::string kRule(78, '=');

std::string replace_every(std::string text, std::string_view from, std::string_view to) {
  return text::replace_all(std::move(text), from, to);
}

}  // namespace

// Every field is optional here: a missing key and a null both leave it unset, while a value of
// another type, such as a number, throws.
OnboardingUserContext read_onboarding_user_context(const json::Json& v) {
  // The order of these names is also the order of the array form: ["N", null] sets the display
  // name and leaves the company unset. Moving a name would change what existing arrays mean. An
  // array may stop early, but a sixth value is refused.
  json::RecordReader r(v, "OnboardingUserContext",
                       {{"displayName"}, {"companyName"}, {"apeLabel"}, {"country"}, {"siret"}},
                       json::RecordReader::Arrays::MayEndShort);
  // The values fill the struct by position. All five have the same type, so a swapped pair would
  // still compile and put a fact under the wrong label.
  return {r.opt_string("displayName"), r.opt_string("companyName"), r.opt_string("apeLabel"), r.opt_string("country"),
          r.opt_string("siret")};
}

// Gives a heading, the guidance, one line per present field and the anonymisation reminder. The
// text ends with a line break and replaces a placeholder that has its own, so two empty lines
// separate it from the next heading.
std::string user_context_block(const std::optional<OnboardingUserContext>& context) {
  // What counts is whether a field is present, not whether it has text: a country given as ""
  // still produces the whole block.
  if (!context || context->empty()) return {};
  std::string out;
  out += kRule + "\n";
  out += "USER CONTEXT (verified, not from sessions)\n";
  out += kRule + "\n\n";
  // Tells the model which side wins when the sessions and the declared activity disagree. The
  // closing double line break sets the facts apart from this paragraph.
  out +=
      "Use the following data points to anchor your analysis. They were\n"
      "confirmed by the user against an external source (legal registry,\n"
      "identity provider) and are NOT derived from the sessions below.\n"
      "Treat them as ground truth: when sessions show signals that\n"
      "contradict the legal activity, the legal activity wins for the\n"
      "purpose of selecting domains and skills.\n\n";
  // Skips an absent field entirely and writes a present one unchanged, without trimming. A name of
  // " Jeanne " becomes "- Legal name:  Jeanne " with its blanks, and an empty country becomes "-
  // Country: ".
  auto line = [&](const std::optional<std::string>& v, std::string_view label) {
    if (v) out += fmt::format("- {}: {}\n", label, *v);
  };
  line(context->display_name, "Legal name");
  line(context->company_name, "Registered entity");
  line(context->ape_label, "Declared activity");
  line(context->country, "Country");
  line(context->siret, "SIRET");
  // Ends the list with an empty line, so the reminder below does not read as part of the last
  // fact.
  out += "\n";
  // The facts above put real names in front of the model, so the ban on naming clients is repeated
  // here and set apart from the user's own name and company.
  out +=
      "Anonymisation still applies: never quote or paraphrase any of the\n"
      "user's CLIENTS by name. The user's own legal name and company are\n"
      "public-record data points and may be referenced explicitly.\n";
  return out;
}

// Works on a fresh copy of the prompt at each call, so one user's facts cannot stay behind for the
// next.
std::string build_extraction_prompt(const std::optional<OnboardingUserContext>& context) {
  // The taxonomy goes in first, so that a context value that happens to read like the
  // other placeholder stays as the user wrote it.
  auto prompt = replace_every(std::string(kPrompt), kTaxonomyPlaceholder, extraction::render_taxonomy_for_prompt());
  // This pass also searches the taxonomy text that was just put in, so that text must not contain
  // the context placeholder.
  return replace_every(std::move(prompt), kContextPlaceholder, user_context_block(context));
}

// Blocks until the program has ended. The answer is returned whole, with any prose or blanks
// around the object, because the parser does the cutting.
std::string invoke_claude_extractor(std::string_view sample, const std::optional<OnboardingUserContext>& context) {
  // Stands outside the try block below, so a failed search keeps its own message instead of being
  // reported as a failed spawn.
  const std::string program = claude_cli::find_claude_binary();
  process::Spec spec;
  spec.program = program;
  // The whole prompt, line breaks included, is one argument. The sample is kept out of this list
  // because systems limit the size of arguments, and a sample can run to hundreds of thousands of
  // bytes.
  spec.args = {"-p", build_extraction_prompt(context), "--output-format", "text"};
  // Written while both output streams drain, so a program that prints much before it
  // has read all its input cannot block the run.
  spec.stdin_data = std::string(sample);
  // Declared before the try block because the child is still needed after it, and before the
  // registration so that it outlives it.
  std::unique_ptr<process::Child> child;
  try {
    child = process::Child::spawn(spec);
  } catch (const process::SpawnError& e) {
    // Only a spawn error gets this wording; any other exception passes through unchanged.
    throw CommandError(fmt::format("Failed to spawn claude CLI: {}", e.what()));
  }
  // Holds a plain pointer to the child. Locals are destroyed in reverse order, so the registration
  // ends first and never refers to a child that is already gone, also when an exception leaves the
  // function.
  ai_agents::RegisteredChild registered(child.get());
  process::Streams streams;
  // Standard error serves only for the failure text below, so a limit on it cannot cut into the
  // answer.
  streams.stderr_cap = ai_agents::kAgentStderrCap;
  process::Result result = child->communicate(streams);
  // Comes before the exit status on purpose. A program that leaves part of the sample unread may
  // still exit with 0, and its answer would then rest on incomplete sessions. When it also exits
  // with an error, the write failure is the one reported.
  if (result.stdin_error)
    throw CommandError(fmt::format("Failed to write input to claude: {}", fs::error_text(*result.stdin_error)));
  // On success anything printed on standard error is ignored.
  if (result.success()) return text::utf8_lossy(result.out);

  // Trimming first makes a standard error of only blanks count as empty, so the fallback below
  // still applies.
  std::string detail = text::trim(text::utf8_lossy(result.err));
  // The detail is taken from the first source that has text: standard error, then standard output,
  // then a fixed hint. With exit code 2, "oops" on standard output and nothing on standard error,
  // it becomes "stdout: oops".
  if (detail.empty()) {
    auto out = text::trim(text::utf8_lossy(result.out));
    detail = out.empty() ? "no stderr/stdout from claude CLI. If this only happens from a restricted sandbox, rerun "
                           "from a normal terminal or the app runtime."
                         : "stdout: " + out;
  }
  // The status text brings its own words, so code 1 reads "status exit status: 1" and a killed
  // child "status signal: 9 (SIGKILL)". The tests compare this wording.
  throw CommandError(
      fmt::format("claude CLI exited with status {}: {}", ai_agents::exit_status_text(result), detail));
}

}  // namespace velto::skill_extraction
