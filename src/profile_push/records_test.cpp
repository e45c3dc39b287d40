/*
 * Checks the slug rules, the exact JSON of a competency, and the reading of the publication
 * arguments in object and array form. Most argument cases start from one valid object and change a
 * single member, so a refusal can be traced to that change. Competencies are compared as text,
 * because key order counts there as well.
 */
#include "profile_push/records.h"

#include <gtest/gtest.h>

namespace velto::profile_push {
namespace {

// The reader's complaint, or "" when it accepts.
std::string refusal(const Json& v) {
  try {
    read_push_profile_args(v);
    return "";
  } catch (const json::DecodeError& e) {
    return e.what();
  }
}

TEST(ProfileRecords, SlugsOfNames) {
  // "é" takes two bytes in UTF-8 yet gives a single "-", and "É" at the start gives none. A name
  // without ASCII letters or digits has an empty slug.
  const std::pair<const char*, const char*> cases[] = {
      {"Audit & Conseil", "audit-conseil"},
      {"  Audit RGPD  ", "audit-rgpd"},
      {"UX/UI Design", "ux-ui-design"},
      {"Développement web", "d-veloppement-web"},
      {"Éco-conception", "co-conception"},
      {"M&A", "m-a"},
      {"***", ""},
      {"R2D2 -- v3!", "r2d2-v3"},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(slug(name), id) << name;
}

TEST(ProfileRecords, CompetencyKeepsOnlyFilledOptionalKeysInOrder) {
  ExtractedSkill s;
  s.name = "Audit RGPD";
  s.summary = "Mise en conformité";
  s.domain_id = "legal-compliance";
  // Filled in so that the exact comparison below would fail if this field ever reached the output.
  s.exclusions = {"private, never sent"};
  EXPECT_EQ(json::dump_compact(to_json(map_extracted_skill(s))),
            R"({"id":"audit-rgpd","name":"Audit RGPD","description":"Mise en conformité",)"
            R"("proficiency_level":"competent","domain":"legal-compliance","mentor_advice":null,)"
            R"("prerequisites":[],"synergies":[]})");

  // Set in a different order from the expected keys: the writer's order decides, not that of the
  // assignments.
  s.tools_used = {"Excel"};
  s.proof = "p";
  s.approach = {"a"};
  EXPECT_EQ(json::dump_compact(to_json(map_extracted_skill(s))),
            R"({"id":"audit-rgpd","name":"Audit RGPD","description":"Mise en conformité",)"
            R"("proficiency_level":"competent","domain":"legal-compliance","approach":["a"],"tools_used":["Excel"],)"
            R"("proof":"p","mentor_advice":null,"prerequisites":[],"synergies":[]})");
}

TEST(ProfileRecords, ArgumentsReadBackWhatTheyWriteAndProofRules) {
  const Json base = json::parse(
      R"({"vaultPath":"/v","displayName":"Jo","role":"r","progressionHeadline":"h","projectLabel":"p",)"
      R"("competencies":[{"name":"SQL","domainId":"d"}],"extra":1})");
  // The unknown key `extra` in the base is skipped, not refused.
  PushProfileArgs a = read_push_profile_args(base);
  EXPECT_FALSE(a.proof);
  ASSERT_EQ(a.competencies.size(), 1u);
  EXPECT_EQ(a.competencies[0].domain_id, "d");
  const Json written = to_json(a);
  EXPECT_EQ(written["proof"], nullptr);
  // Compared as JSON, since the record declares no comparison of its own.
  EXPECT_EQ(to_json(read_push_profile_args(written)), written);

  Json with_null = base;
  with_null["proof"] = nullptr;
  EXPECT_FALSE(read_push_profile_args(with_null).proof);
  Json with_proof = base;
  // The counts are given in array form inside an object, and the last one is the largest value 32
  // bits can hold.
  with_proof["proof"] = json::parse("[1,2,4294967295]");
  EXPECT_EQ(to_json(read_push_profile_args(with_proof))["proof"],
            json::parse(R"({"session_count":1,"prompt_count":2,"tool_call_count":4294967295})"));

  // As an array: six values, or seven with `proof`, never more.
  Json array = Json::array();
  // The values carry no names in this form, so they must follow the field order. Dropping `extra`
  // leaves six, the shortest list accepted.
  for (const auto& [k, v] : base.items())
    if (k != "extra") array.push_back(v);
  EXPECT_EQ(read_push_profile_args(array).display_name, "Jo");
  array.push_back(json::parse(R"({"session_count":0,"prompt_count":0,"tool_call_count":3})"));
  EXPECT_EQ(read_push_profile_args(array).proof->tool_call_count, 3u);
  // An eighth value, one more than there are fields.
  array.push_back(1);
  EXPECT_THROW(read_push_profile_args(array), json::DecodeError);

  // Just below and just above the range are invalid values, a fraction is a wrong type, and a
  // missing count is named in the text.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"session_count":-1,"prompt_count":0,"tool_call_count":0})", "invalid value"},
      {R"({"session_count":4294967296,"prompt_count":0,"tool_call_count":0})", "invalid value"},
      {R"({"session_count":1.5,"prompt_count":0,"tool_call_count":0})", "invalid type"},
      {R"({"session_count":1,"prompt_count":0})", "missing field `tool_call_count`"},
  };
  for (const auto& [proof, why] : refused) {
    Json bad = base;
    bad["proof"] = json::parse(proof);
    EXPECT_NE(refusal(bad).find(why), std::string::npos) << proof << ": " << refusal(bad);
  }
  Json no_list = base;
  no_list.erase("competencies");
  EXPECT_EQ(refusal(no_list), "missing field `competencies`");
  try {
    // Starts from text, because a parsed object cannot hold the same key twice; the repetition has
    // to be caught while reading.
    json::read_text(R"({"vaultPath":"/v","vaultPath":"/w"})", read_push_profile_args);
    ADD_FAILURE();
  } catch (const json::DecodeError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("duplicate field `vaultPath`")) << e.what();
  }
}

}  // namespace
}  // namespace velto::profile_push
