// The records a profile publication hands around: the arguments the preparation answers
// and the front-end sends back unchanged, the optional activity counts, and the relay's
// competency record with the mapping that makes one from a skill.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "skill_extraction/records.h"

namespace velto::profile_push {

using json::Json;
using skill_extraction::ExtractedSkill;

struct PublicProof {
  std::uint32_t session_count = 0, prompt_count = 0, tool_call_count = 0;
};

// camelCase keys, like the skill records it carries.
struct PushProfileArgs {
  std::string vault_path, display_name, role, progression_headline, project_label;
  std::vector<ExtractedSkill> competencies;
  std::optional<PublicProof> proof;
};

// What the relay receives per competency (snake_case keys).
struct CompetencyData {
  std::string id, name, description, proficiency_level, domain, problem_treated;
  std::vector<std::string> when_to_engage, approach, deliverables, supporting_services, tools_used;
  std::string proof;
  std::optional<std::string> mentor_advice;
  std::vector<std::string> prerequisites, synergies;
};

// The ingest call's body. The publication always sets both texts; an absent one is left
// out, never written as null.
struct IngestRequest {
  std::vector<CompetencyData> competencies;
  std::optional<std::string> display_name, role;
};

// The profile report's body: the public progress profile.
struct PublicProgressProfile {
  std::string address;  // the 16-hex relay address
  std::string display_name, role, progression_headline, project_label;
  std::string published_at;  // RFC 3339, "+00:00"
  std::vector<CompetencyData> capabilities;
  PublicProof proof;
  // `protocols` and `operational_loops` are always empty, `decision_authority` null.
};

// Readers; throw json::DecodeError. Object form: the listed keys exact, others skipped,
// a listed key twice refused. Array form: the values in field order (the arguments may
// leave out `proof`; the counts are three).
PushProfileArgs read_push_profile_args(const Json& v);
PublicProof read_public_proof(const Json& v);

// Writers, members in field order. The arguments always carry `proof` (null when absent);
// a competency leaves out its optional texts and lists when they are empty.
Json to_json(const PushProfileArgs& a);
Json to_json(const PublicProof& p);
Json to_json(const CompetencyData& c);
Json to_json(const IngestRequest& r);
Json to_json(const PublicProgressProfile& p);

// The relay identifier of a name: ASCII letters (lowered) and digits, each run of
// anything else one "-", never at either end; empty without an ASCII letter or digit.
std::string slug(std::string_view name);
// A new relay record for the skill: its public fields, "competent", no advice.
CompetencyData map_extracted_skill(const ExtractedSkill& skill);

}  // namespace velto::profile_push
