/*
 * Converts the publication records from and to JSON and makes relay competencies out of extracted
 * skills. The readers take untrusted shapes through RecordReader and throw on a mismatch; the
 * writers add members one at a time, and that order is the order of the keys sent. Optional values
 * follow different rules from record to record: some are left out, others written as null or as an
 * empty list.
 */
#include "profile_push/records.h"

#include <fmt/format.h>

namespace velto::profile_push {
using json::RecordReader;

PublicProof read_public_proof(const Json& v) {
  RecordReader r(v, "PublicProof", {"session_count", "prompt_count", "tool_call_count"});
  // Each count has to be a whole number from 0 to 4294967295; -1, 1.5 and 4294967296 are all
  // refused.
  return {json::as_u32(r.require("session_count")), json::as_u32(r.require("prompt_count")),
          json::as_u32(r.require("tool_call_count"))};
}

PushProfileArgs read_push_profile_args(const Json& v) {
  // The array form may leave out `proof`; a shorter one misses a required field.
  RecordReader r(v, "PushProfileArgs",
                 {{"vaultPath"}, {"displayName"}, {"role"}, {"progressionHeadline"}, {"projectLabel"},
                  {"competencies"}, {"proof"}},
                 RecordReader::Arrays::MayEndShort);
  PushProfileArgs a;
  a.vault_path = r.req_string("vaultPath");
  a.display_name = r.req_string("displayName");
  a.role = r.req_string("role");
  a.progression_headline = r.req_string("progressionHeadline");
  a.project_label = r.req_string("projectLabel");
  const Json& list = r.require("competencies");
  // Checked before the loop, because a JSON object can be walked too and its values would be read
  // as skills.
  if (!list.is_array()) json::type_mismatch(list, "a sequence");
  a.competencies.reserve(list.size());
  for (const Json& e : list) a.competencies.push_back(skill_extraction::read_extracted_skill(e));
  // An explicit null counts as absent, so the null that to_json writes for missing counts can be
  // read back.
  if (const Json* p = r.get("proof")) a.proof = read_public_proof(*p);
  return a;
}

Json to_json(const PublicProof& p) {
  return Json{{"session_count", p.session_count},
              {"prompt_count", p.prompt_count},
              {"tool_call_count", p.tool_call_count}};
}

Json to_json(const PushProfileArgs& a) {
  Json j = Json::object();
  j["vaultPath"] = a.vault_path;
  j["displayName"] = a.display_name;
  j["role"] = a.role;
  j["progressionHeadline"] = a.progression_headline;
  j["projectLabel"] = a.project_label;
  j["competencies"] = skill_extraction::to_json(a.competencies);
  // Json(nullptr) gives both branches of the conditional the same type.
  j["proof"] = a.proof ? to_json(*a.proof) : Json(nullptr);
  return j;
}

Json to_json(const CompetencyData& c) {
  Json j = Json::object();
  j["id"] = c.id;
  j["name"] = c.name;
  j["description"] = c.description;
  j["proficiency_level"] = c.proficiency_level;
  j["domain"] = c.domain;
  // These two helpers leave the key out when the value is empty. The members written directly are
  // present in every competency, even as null or an empty list.
  auto text = [&j](const char* key, const std::string& v) {
    if (!v.empty()) j[key] = v;
  };
  auto list = [&j](const char* key, const std::vector<std::string>& v) {
    if (!v.empty()) j[key] = v;
  };
  text("problem_treated", c.problem_treated);
  list("when_to_engage", c.when_to_engage);
  list("approach", c.approach);
  list("deliverables", c.deliverables);
  list("supporting_services", c.supporting_services);
  list("tools_used", c.tools_used);
  // A text about the skill, unrelated to the activity counts that the report also calls `proof`.
  text("proof", c.proof);
  j["mentor_advice"] = json::opt(c.mentor_advice);
  j["prerequisites"] = Json(c.prerequisites);
  j["synergies"] = Json(c.synergies);
  return j;
}

namespace {

Json competency_list(const std::vector<CompetencyData>& list) {
  Json out = Json::array();
  for (const auto& c : list) out.push_back(to_json(c));
  return out;
}

}  // namespace

Json to_json(const IngestRequest& r) {
  Json j = Json::object();
  j["competencies"] = competency_list(r.competencies);
  // Tests for presence, not content: a display name that is set but empty is still sent as "".
  if (r.display_name) j["display_name"] = *r.display_name;
  if (r.role) j["role"] = *r.role;
  return j;
}

Json to_json(const PublicProgressProfile& p) {
  Json j = Json::object();
  j["address"] = p.address;
  j["display_name"] = p.display_name;
  j["role"] = p.role;
  j["progression_headline"] = p.progression_headline;
  j["project_label"] = p.project_label;
  j["published_at"] = p.published_at;
  j["capabilities"] = competency_list(p.capabilities);
  j["proof"] = to_json(p.proof);
  j["protocols"] = Json::array();
  j["operational_loops"] = Json::array();
  j["decision_authority"] = nullptr;
  return j;
}

// Works byte by byte. "R2D2 -- v3!" gives "r2d2"; the first blank adds "-" and the rest of the run
// adds nothing; then comes "v3", and the "-" added for "!" is dropped at the end.
std::string slug(std::string_view name) {
  std::string out;
  bool separated = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || (c >= '0' && c <= '9')) {
      // In ASCII a capital differs from its small letter only in bit 0x20, so setting it turns 'A'
      // (0x41) into 'a' (0x61) and leaves small letters alone.
      out += static_cast<char>(letter ? (c | 0x20) : c);
      separated = false;
      continue;
    }
    // Every other byte, those of non-ASCII characters included, separates; a run of
    // them gives one "-", so counting bytes or characters comes to the same.
    if (!out.empty() && !separated) out += '-';
    separated = true;
  }
  // One pop is enough, since a run never leaves more than one "-".
  if (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Copies chosen fields one by one, so whatever is not named here, such as the skill's
// `exclusions`, stays out of what the relay receives. A field added here becomes public.
CompetencyData map_extracted_skill(const ExtractedSkill& s) {
  CompetencyData c;
  c.id = slug(s.name);
  c.name = s.name;
  c.description = s.summary;
  c.proficiency_level = "competent";
  c.domain = s.domain_id;
  c.problem_treated = s.problem_treated;
  c.when_to_engage = s.when_to_engage;
  c.approach = s.approach;
  c.deliverables = s.deliverables;
  c.supporting_services = s.supporting_services;
  c.tools_used = s.tools_used;
  c.proof = s.proof;
  return c;
}

}  // namespace velto::profile_push
