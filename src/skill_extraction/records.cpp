/*
 * Turns parsed JSON into the extraction and onboarding records, and most of those records back
 * into JSON. A reader first bounds the length of an array form, then hands the value and its list
 * of keys to a RecordReader, and takes each field from that by key. Lists go through list_of,
 * which calls the reader of the element, so one faulty element fails the whole enclosing record.
 * The order of the keys is also the order of the array positions, so it must not change on its
 * own. Writers use the same key order, and what the scan result's writer leaves out is what its
 * reader takes as absent or empty.
 */
#include "skill_extraction/records.h"

#include <fmt/format.h>

namespace velto::skill_extraction {
namespace {

using json::RecordReader;
// Lets an array stop early in RecordReader; how early is then decided by check_array_length, which
// is why the readers that take arrays call it first.
constexpr auto kShort = RecordReader::Arrays::MayEndShort;

// The array form may stop after its last required field, never before it (an empty
// array, for records whose first field is required), and may not run past the fields.
void check_array_length(const Json& v, std::string_view record, std::size_t fields, std::size_t required) {
  // Other kinds of value pass through here and are left to RecordReader, which refuses a number or
  // a text with its own type message.
  if (!v.is_array()) return;
  // The message names the full field count, not the minimum: an empty array for a skill summary
  // gives "invalid length 0, expected struct OnboardingSkillSummary with 10 elements".
  if (v.size() < required)
    throw json::DecodeError(
        fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), record, fields), &v);
  if (v.size() > fields)
    throw json::DecodeError(fmt::format("invalid length {}, expected fewer elements in array", v.size()), &v);
}

// The element type is whatever `read` returns; the call inside decltype is never run. A null
// pointer, meaning the field was not given, yields an empty list.
template <class F>
auto list_of(const Json* v, F&& read) -> std::vector<decltype(read(Json()))> {
  std::vector<decltype(read(Json()))> out;
  if (!v) return out;
  // A JSON null ends here too: a list may be left out, but not given as null.
  if (!v->is_array()) json::type_mismatch(*v, "a sequence");
  out.reserve(v->size());
  for (const Json& e : *v) out.push_back(read(e));
  return out;
}

// A text that may be given as null (absent) or not at all.
std::optional<std::string> nullable_string(const RecordReader& r, std::string_view f) {
  // An empty text is kept as present, so it stays distinct from a field that was never filled.
  const Json* v = r.if_present(f);
  if (!v || v->is_null()) return std::nullopt;
  return json::as_string(*v);
}

// An empty vector becomes [], so writers using this show the key even when there is nothing in it.
Json strings(const std::vector<std::string>& v) { return Json(v); }

// Nothing is required, so {} and [] both give an empty draft. In [null, "bio"] the null holds the
// place of specialty and the second value becomes the bio.
OnboardingProfileDraft read_draft(const Json& v) {
  check_array_length(v, "OnboardingProfileDraft", 6, 0);
  RecordReader r(v, "OnboardingProfileDraft",
                 {{"specialty"}, {"bio"}, {"domains"}, {"skills"}, {"strengths"}, {"watchouts"}}, kShort);
  OnboardingProfileDraft d;
  d.specialty = nullable_string(r, "specialty");
  d.bio = nullable_string(r, "bio");
  d.domains = list_of(r.if_present("domains"), read_onboarding_domain_summary);
  d.skills = list_of(r.if_present("skills"), read_onboarding_skill_summary);
  d.strengths = r.strings_or_empty("strengths");
  d.watchouts = r.strings_or_empty("watchouts");
  return d;
}

OnboardingFieldSources read_sources(const Json& v) {
  check_array_length(v, "OnboardingFieldSources", 4, 0);
  RecordReader r(v, "OnboardingFieldSources", {{"specialty"}, {"bio"}, {"domains"}, {"skills"}}, kShort);
  // The values fill the struct by position. All four have the same type, so a swapped pair would
  // still compile.
  return {nullable_string(r, "specialty"), nullable_string(r, "bio"), nullable_string(r, "domains"),
          nullable_string(r, "skills")};
}

// The one record here whose minimum equals its field count: [true] is refused, and the struct's
// false defaults never stand in for a missing answer.
OnboardingPersonaSuggestion read_persona(const Json& v) {
  check_array_length(v, "OnboardingPersonaSuggestion", 2, 2);
  RecordReader r(v, "OnboardingPersonaSuggestion", {{"needsExpert"}, {"offersExpertise"}}, kShort);
  return {r.req_bool("needsExpert"), r.req_bool("offersExpertise")};
}

}  // namespace

ExtractedDomain read_extracted_domain(const Json& v) {
  check_array_length(v, "ExtractedDomain", 3, 1);
  RecordReader r(v, "ExtractedDomain", {{"id"}, {"shortLabel"}, {"summary"}}, kShort);
  return {r.req_string("id"), r.string_or_empty("shortLabel"), r.string_or_empty("summary")};
}

// A new field needs the count, the key list, an assignment and the writer changed together. With
// the count left at 16, a full array of 17 values would be refused as too long.
ExtractedSkill read_extracted_skill(const Json& v) {
  check_array_length(v, "ExtractedSkill", 16, 1);
  RecordReader r(v, "ExtractedSkill",
                 {{"name"}, {"summary"}, {"domainId"}, {"problemTreated"}, {"whenToEngage"}, {"deliverables"},
                  {"approach"}, {"exclusions"}, {"inputsRequired"}, {"supportingServices"}, {"toolsUsed"}, {"proof"},
                  {"workingPatterns"}, {"decisionCriteria"}, {"guardrails"}, {"antiPatterns"}},
                 kShort);
  ExtractedSkill s;
  s.name = r.req_string("name");
  s.summary = r.string_or_empty("summary");
  // Any text is accepted here; whether the domain exists is not this reader's concern.
  s.domain_id = r.string_or_empty("domainId");
  s.problem_treated = r.string_or_empty("problemTreated");
  s.when_to_engage = r.strings_or_empty("whenToEngage");
  s.deliverables = r.strings_or_empty("deliverables");
  s.approach = r.strings_or_empty("approach");
  s.exclusions = r.strings_or_empty("exclusions");
  s.inputs_required = r.strings_or_empty("inputsRequired");
  s.supporting_services = r.strings_or_empty("supportingServices");
  s.tools_used = r.strings_or_empty("toolsUsed");
  s.proof = r.string_or_empty("proof");
  s.working_patterns = r.strings_or_empty("workingPatterns");
  s.decision_criteria = r.strings_or_empty("decisionCriteria");
  s.guardrails = r.strings_or_empty("guardrails");
  s.anti_patterns = r.strings_or_empty("antiPatterns");
  return s;
}

// With no required field, an empty array gives an item with empty texts and no date. The date is
// kept as the text given and is not parsed.
DiagnosticItem read_diagnostic_item(const Json& v) {
  check_array_length(v, "DiagnosticItem", 4, 0);
  RecordReader r(v, "DiagnosticItem", {{"extract"}, {"dateIso"}, {"projectHint"}, {"guaranteeMissing"}}, kShort);
  return {r.string_or_empty("extract"), nullable_string(r, "dateIso"), nullable_string(r, "projectHint"),
          r.string_or_empty("guaranteeMissing")};
}

// The only reader that refuses the array form, so it needs no length check. Every key may be
// missing: {} gives an empty answer, not an error.
LlmResponse read_llm_response(const Json& v) {
  if (!v.is_object()) json::type_mismatch(v, "struct LlmResponse");
  RecordReader r(v, "LlmResponse",
                 {{"domains"}, {"skills"}, {"diagnostic"}, {"bio"}, {"strengths"}, {"watchouts"}}, kShort);
  LlmResponse a;
  a.domains = list_of(r.if_present("domains"), read_extracted_domain);
  a.skills = list_of(r.if_present("skills"), read_extracted_skill);
  a.diagnostic = list_of(r.if_present("diagnostic"), read_diagnostic_item);
  a.bio = r.string_or_empty("bio");
  a.strengths = r.strings_or_empty("strengths");
  a.watchouts = r.strings_or_empty("watchouts");
  return a;
}

// Here approach comes before deliverables, the reverse of ExtractedSkill. The sixth value of an
// array therefore means something different in the two records, and their key lists cannot be
// shared.
OnboardingSkillSummary read_onboarding_skill_summary(const Json& v) {
  check_array_length(v, "OnboardingSkillSummary", 10, 1);
  RecordReader r(v, "OnboardingSkillSummary",
                 {{"name"}, {"summary"}, {"domainId"}, {"problemTreated"}, {"whenToEngage"}, {"approach"},
                  {"deliverables"}, {"supportingServices"}, {"toolsUsed"}, {"proof"}},
                 kShort);
  OnboardingSkillSummary s;
  // The key must be there, but its text may be empty.
  s.name = r.req_string("name");
  s.summary = r.string_or_empty("summary");
  s.domain_id = r.string_or_empty("domainId");
  s.problem_treated = r.string_or_empty("problemTreated");
  s.when_to_engage = r.strings_or_empty("whenToEngage");
  s.approach = r.strings_or_empty("approach");
  s.deliverables = r.strings_or_empty("deliverables");
  s.supporting_services = r.strings_or_empty("supportingServices");
  s.tools_used = r.strings_or_empty("toolsUsed");
  s.proof = r.string_or_empty("proof");
  return s;
}

// One value is enough: ["legal-compliance", "Droit"] leaves the summary empty.
OnboardingDomainSummary read_onboarding_domain_summary(const Json& v) {
  check_array_length(v, "OnboardingDomainSummary", 3, 1);
  RecordReader r(v, "OnboardingDomainSummary", {{"id"}, {"shortLabel"}, {"summary"}}, kShort);
  return {r.req_string("id"), r.string_or_empty("shortLabel"), r.string_or_empty("summary")};
}

// The first three fields are required and only the persona may be left out, so [{}, {}] is refused
// for its length.
OnboardingScanResult read_onboarding_scan_result(const Json& v) {
  check_array_length(v, "OnboardingScanResult", 4, 3);
  RecordReader r(v, "OnboardingScanResult",
                 {{"initialDraft"}, {"fieldSources"}, {"diagnosticItems"}, {"suggestedPersona"}}, kShort);
  OnboardingScanResult s;
  s.initial_draft = read_draft(r.require("initialDraft"));
  s.field_sources = read_sources(r.require("fieldSources"));
  // require throws when the field is missing, so list_of gets no null pointer here: an empty list
  // is fine, an absent one is not.
  s.diagnostic_items = list_of(&r.require("diagnosticItems"), read_diagnostic_item);
  // A null persona counts as absent and must not reach read_persona, which would refuse it.
  if (const Json* p = r.get("suggestedPersona")) s.suggested_persona = read_persona(*p);
  return s;
}

LlmResponse read_llm_response_text(std::string_view text) {
  return json::read_text(text, read_llm_response, kMaxRecordDepth);
}

// Writes all 16 keys, empty or not, in the reader's order.
Json to_json(const ExtractedSkill& s) {
  return Json{{"name", s.name},
              {"summary", s.summary},
              {"domainId", s.domain_id},
              {"problemTreated", s.problem_treated},
              {"whenToEngage", strings(s.when_to_engage)},
              {"deliverables", strings(s.deliverables)},
              {"approach", strings(s.approach)},
              {"exclusions", strings(s.exclusions)},
              {"inputsRequired", strings(s.inputs_required)},
              {"supportingServices", strings(s.supporting_services)},
              {"toolsUsed", strings(s.tools_used)},
              {"proof", s.proof},
              {"workingPatterns", strings(s.working_patterns)},
              {"decisionCriteria", strings(s.decision_criteria)},
              {"guardrails", strings(s.guardrails)},
              {"antiPatterns", strings(s.anti_patterns)}};
}

// Starting from an array makes an empty vector come out as [] instead of null.
Json to_json(const std::vector<ExtractedSkill>& skills) {
  Json out = Json::array();
  for (const auto& s : skills) out.push_back(to_json(s));
  return out;
}

// Both optional fields keep their keys here, whereas the scan result's writer drops absent ones.
Json to_json(const DiagnosticItem& d) {
  return Json{{"extract", d.extract},
              {"dateIso", json::opt(d.date_iso)},
              {"projectHint", json::opt(d.project_hint)},
              {"guaranteeMissing", d.guarantee_missing}};
}

Json to_json(const OnboardingSkillSummary& s) {
  return Json{{"name", s.name},
              {"summary", s.summary},
              {"domainId", s.domain_id},
              {"problemTreated", s.problem_treated},
              {"whenToEngage", strings(s.when_to_engage)},
              {"approach", strings(s.approach)},
              {"deliverables", strings(s.deliverables)},
              {"supportingServices", strings(s.supporting_services)},
              {"toolsUsed", strings(s.tools_used)},
              {"proof", s.proof}};
}

Json to_json(const OnboardingDomainSummary& d) {
  return Json{{"id", d.id}, {"shortLabel", d.short_label}, {"summary", d.summary}};
}

Json to_json(const OnboardingScanResult& r) {
  // Starts as an object so that an unfilled draft is written as {}; a default Json is null, which
  // read_draft would refuse.
  Json draft = Json::object();
  const auto& d = r.initial_draft;
  if (d.specialty) draft["specialty"] = *d.specialty;
  if (d.bio) draft["bio"] = *d.bio;
  // Picks the to_json overload by element type, so it serves domains, skills and diagnostic items
  // alike.
  auto list = [](const auto& items) {
    Json out = Json::array();
    for (const auto& i : items) out.push_back(to_json(i));
    return out;
  };
  // Empty lists are dropped because the reader gives an empty list for a missing key, so nothing
  // is lost on the way back.
  if (!d.domains.empty()) draft["domains"] = list(d.domains);
  if (!d.skills.empty()) draft["skills"] = list(d.skills);
  if (!d.strengths.empty()) draft["strengths"] = d.strengths;
  if (!d.watchouts.empty()) draft["watchouts"] = d.watchouts;

  Json sources = Json::object();
  const auto& f = r.field_sources;
  if (f.specialty) sources["specialty"] = *f.specialty;
  if (f.bio) sources["bio"] = *f.bio;
  if (f.domains) sources["domains"] = *f.domains;
  if (f.skills) sources["skills"] = *f.skills;

  // The three required keys are written even when their content is empty, or the reader would
  // refuse the result.
  Json out{{"initialDraft", std::move(draft)}, {"fieldSources", std::move(sources)},
           {"diagnosticItems", list(r.diagnostic_items)}};
  // Both flags are written together, since read_persona requires both.
  if (r.suggested_persona)
    out["suggestedPersona"] = {{"needsExpert", r.suggested_persona->needs_expert},
                               {"offersExpertise", r.suggested_persona->offers_expertise}};
  return out;
}

}  // namespace velto::skill_extraction
