// The records of the extraction answer and of the onboarding draft, with their JSON
// readers and writers. Readers take a record as an object (keys exact, unknown keys
// skipped, a listed key twice refused) or as an array of its values in field order that
// may leave out trailing values; the text readers add the line and column of a fault.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velto::skill_extraction {

using json::Json;

struct ExtractedDomain {
  std::string id;  // required
  std::string short_label, summary;
};

// One skill as the agent described it: the public fields a client sees, then the private
// ones that stay in the vault.
struct ExtractedSkill {
  std::string name;  // required
  std::string summary, domain_id, problem_treated;
  std::vector<std::string> when_to_engage, deliverables, approach, exclusions, inputs_required, supporting_services,
      tools_used;
  std::string proof;
  std::vector<std::string> working_patterns, decision_criteria, guardrails, anti_patterns;
};

// A moment where a deliverable was used without explicit human review.
struct DiagnosticItem {
  std::string extract;
  std::optional<std::string> date_iso, project_hint;
  std::string guarantee_missing;
};

// The whole answer; the profile fields stand at its top level.
struct LlmResponse {
  std::string bio;
  std::vector<std::string> strengths, watchouts;
  std::vector<ExtractedDomain> domains;
  std::vector<ExtractedSkill> skills;
  std::vector<DiagnosticItem> diagnostic;
};

struct OnboardingSkillSummary {
  std::string name;  // required
  std::string summary, domain_id, problem_treated;
  std::vector<std::string> when_to_engage, approach, deliverables, supporting_services, tools_used;
  std::string proof;
};

struct OnboardingDomainSummary {
  std::string id;  // required
  std::string short_label, summary;
};

struct OnboardingProfileDraft {
  std::optional<std::string> specialty;  // a taxonomy domain id
  std::optional<std::string> bio;
  std::vector<OnboardingDomainSummary> domains;
  std::vector<OnboardingSkillSummary> skills;
  std::vector<std::string> strengths, watchouts;
};

// Where each drafted field came from ("ai_scan"); absent when the scan did not fill it.
struct OnboardingFieldSources {
  std::optional<std::string> specialty, bio, domains, skills;
};

struct OnboardingPersonaSuggestion {
  bool needs_expert = false;
  bool offers_expertise = false;
};

struct OnboardingScanResult {
  OnboardingProfileDraft initial_draft;
  OnboardingFieldSources field_sources;
  std::vector<DiagnosticItem> diagnostic_items;
  std::optional<OnboardingPersonaSuggestion> suggested_persona;
};

// Readers of a parsed value; throw json::DecodeError.
ExtractedDomain read_extracted_domain(const Json& v);
ExtractedSkill read_extracted_skill(const Json& v);
DiagnosticItem read_diagnostic_item(const Json& v);
LlmResponse read_llm_response(const Json& v);
OnboardingSkillSummary read_onboarding_skill_summary(const Json& v);
OnboardingDomainSummary read_onboarding_domain_summary(const Json& v);
OnboardingScanResult read_onboarding_scan_result(const Json& v);

// Nesting the text readers refuse (the outermost object is the first level).
inline constexpr int kMaxRecordDepth = 128;

// Text readers: a malformed text or a reader's error, with " at line {} column {}".
LlmResponse read_llm_response_text(std::string_view text);

// Writers, every member in field order: serialise with json::dump_compact or dump_pretty.
Json to_json(const ExtractedSkill& s);
Json to_json(const DiagnosticItem& d);
Json to_json(const OnboardingSkillSummary& s);
Json to_json(const OnboardingDomainSummary& d);
Json to_json(const OnboardingScanResult& r);
Json to_json(const std::vector<ExtractedSkill>& skills);

}  // namespace velto::skill_extraction
