/*
 * Feeds raw answer texts to the parser and compares the decoded fields or the exact start of the
 * error text. Hand-built answers then go through the taxonomy check and the domain backfill,
 * without the parser in between. The last test turns such answers into an onboarding draft and
 * compares it as compact JSON, so key order and omitted keys count as well as values.
 */
#include "skill_extraction/answer.h"

#include <gtest/gtest.h>

#include "testing/errors.h"

namespace velto::skill_extraction {
namespace {

// The parsed value is dropped; what comes back is the text of the error the parser throws.
std::string parse_error(std::string_view answer) {
  return testing::error_of([&] { parse_extraction_response(answer); });
}

TEST(ExtractionAnswer, TheObjectIsCutOutOfTheText) {
  // The bio holds escaped quotes and its own braces, so counting braces without tracking strings
  // would end the object too early. The unclosed brace after the fence must not disturb the cut
  // either.
  auto r = parse_extraction_response(
      "Sure! Here is the profile:\n```json\n{\"bio\": \"Un \\\"vrai\\\" {bio} }\", \"x\": {\"y\": [1]},"
      " \"skills\": [[\"Audit\"]]}\n```\nHope it helps {not json");
  EXPECT_EQ(r.bio, "Un \"vrai\" {bio} }");
  ASSERT_EQ(r.skills.size(), 1u);
  // This skill came as an array in field order: one element fills the name and the later fields
  // keep their defaults.
  EXPECT_EQ(r.skills[0].name, "Audit");
  EXPECT_TRUE(r.skills[0].deliverables.empty());

  auto empty = parse_extraction_response("  {}  ");
  EXPECT_TRUE(empty.bio.empty() && empty.skills.empty() && empty.domains.empty() && empty.diagnostic.empty());
}

TEST(ExtractionAnswer, ErrorA) {
  const std::string a = "Could not locate a JSON object in the claude response. First 200 chars: ";
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "\xc3\xa9";
  // Each accented letter takes two bytes, so 200 characters are 400 bytes here. A cut counted in
  // bytes would keep only 100 letters. The outer blanks are trimmed before the cut.
  EXPECT_EQ(parse_error("\n  " + accented + "  "), a + accented.substr(0, 400));
  EXPECT_EQ(parse_error(" no object here, sorry "), a + "no object here, sorry");
  // An object that never closes gives the same error as a text without an object.
  EXPECT_EQ(parse_error("{\"bio\": \"never closed\""), a + "{\"bio\": \"never closed\"");
  // The text stops right after an escape sign inside a string, so the scan has to end without
  // looking for the escaped character.
  EXPECT_EQ(parse_error("{\"bio\": \"ends in a backslash \\"), a + "{\"bio\": \"ends in a backslash \\");
}

TEST(ExtractionAnswer, ErrorB) {
  const std::string b = "Failed to parse extraction JSON: ";
  // Columns count from 1 and point at the start of the value at fault: in the missing `name` case
  // the inner brace is the 13th character. A duplicate key is reported at the start of the object
  // that holds it, hence column 1. In the last case the outer object and 127 arrays make 128
  // levels, one too many.
  struct Case {
    std::string answer, message;
  } cases[] = {
      // Braces in the prose come first: that pair is what gets read.
      {"I {think} so: {\"bio\": \"x\"}", "parse error"},
      {R"({"skills": [{"summary": "s"}]})", "missing field `name` at line 1 column 13"},
      {R"({"skills": [], "skills": []})", "duplicate field `skills` at line 1 column 1"},
      {R"({"bio": "a", "bio": "b"})", "duplicate field `bio` at line 1 column 1"},
      {R"({"skills": null})", "invalid type: null, expected a sequence at line 1 column 12"},
      {R"({"skills": [[]]})", "invalid length 0, expected struct ExtractedSkill with 16 elements at line 1 column 13"},
      {R"({"domains": [{"shortLabel": "x"}]})", "missing field `id` at line 1 column 14"},
      {R"({"bio": "x",})", "parse error"},
      {"{\"a\": " + std::string(127, '[') + std::string(127, ']') + "}", "recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    auto err = parse_error(c.answer);
    // A search limited to position 0 checks the prefix only, so any detail after the listed
    // message is left open.
    EXPECT_EQ(err.rfind(b + c.message, 0), 0u) << c.answer << "\n" << err;
  }
  // 127 levels are read; an unlisted key may repeat with any value.
  EXPECT_NO_THROW(parse_extraction_response("{\"a\": " + std::string(126, '[') + std::string(126, ']') + "}"));
  EXPECT_NO_THROW(parse_extraction_response(R"({"note": 1, "note": {"x": null}, "bio": "b"})"));
}

LlmResponse answer_with(std::vector<ExtractedDomain> domains, std::vector<ExtractedSkill> skills) {
  LlmResponse r;
  r.domains = std::move(domains);
  r.skills = std::move(skills);
  return r;
}

ExtractedSkill skill(std::string name, std::string domain) {
  ExtractedSkill s;
  s.name = std::move(name);
  s.domain_id = std::move(domain);
  return s;
}

TEST(ExtractionAnswer, TaxonomyCheckAndBackfill) {
  // The cases mix an alias with blanks around it, exact ids, other aliases, an empty id and
  // unknown ids.
  auto r = answer_with({{" Law ", "", "s"}, {"astrology", "x", ""}, {"legal-compliance", "Juridique", ""}},
                       {skill("Baux", "avocat"), skill("Tableaux", "technology-development"), skill("Vide", ""),
                        skill("Autre", "ia"), skill("Horoscope", "astro")});
  ::testing::internal::CaptureStderr();
  validate_against_taxonomy(r);
  // Domains are reported before skills, each group in the order of the answer.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "skill_extraction: dropping domain 'astrology' (not in taxonomy)\n"
            "skill_extraction: dropping skill 'Vide' (unknown domainId '')\n"
            "skill_extraction: dropping skill 'Horoscope' (unknown domainId 'astro')\n");
  // Two of the answer's domains now share one id and both stay; the third is the one added for the
  // skills.
  ASSERT_EQ(r.domains.size(), 3u);
  EXPECT_EQ(r.domains[0].id, "legal-compliance");
  // Mapping " Law " to its canonical id leaves the empty short label as it was.
  EXPECT_EQ(r.domains[0].short_label, "");
  EXPECT_EQ(r.domains[1].id, "legal-compliance");
  // Added once, after the answer's own, with the French short label.
  EXPECT_EQ(r.domains[2].id, "technology-development");
  EXPECT_EQ(r.domains[2].short_label, "Technologie");
  EXPECT_EQ(r.domains[2].summary, "");
  ASSERT_EQ(r.skills.size(), 3u);
  EXPECT_EQ(r.skills[0].domain_id, "legal-compliance");
  // This is the skill given as "ia": its alias is replaced by the canonical id.
  EXPECT_EQ(r.skills[2].domain_id, "technology-development");

  // Two skills in one domain must add that domain once, even when the list starts empty.
  auto only_skills = answer_with({}, {skill("A", "legal-compliance"), skill("B", "legal-compliance")});
  backfill_missing_domains(only_skills);
  ASSERT_EQ(only_skills.domains.size(), 1u);
  EXPECT_EQ(only_skills.domains[0].short_label, "Droit");
}

TEST(OnboardingDraft, FromTheAnswer) {
  LlmResponse empty;
  // A bio of blanks counts as absent, so it gets neither a draft field nor a source entry.
  empty.bio = " \n ";
  EXPECT_EQ(json::dump_compact(to_json(to_onboarding_scan_result(empty))),
            R"({"initialDraft":{},"fieldSources":{},"diagnosticItems":[]})");

  // The blanks around the domain id are trimmed for the specialty but stay in the skill's own
  // "domainId".
  auto r = answer_with({{"technology-development", "Tech", "t"}}, {skill("Apps", " technology-development ")});
  r.bio = "  Bio.\n";
  r.strengths = {" keep "};
  // Exclusions must not show up in the draft's skill, which is compared in full below.
  r.skills[0].exclusions = {"private"};
  r.diagnostic = {{"e", std::nullopt, "p", "g"}};
  auto result = to_onboarding_scan_result(r);
  EXPECT_EQ(json::dump_compact(to_json(result)),
            R"({"initialDraft":{"specialty":"technology-development","bio":"Bio.","domains":[{"id":"technology-development","shortLabel":"Tech","summary":"t"}],)"
            R"("skills":[{"name":"Apps","summary":"","domainId":" technology-development ","problemTreated":"","whenToEngage":[],"approach":[],"deliverables":[],"supportingServices":[],"toolsUsed":[],"proof":""}],)"
            R"("strengths":[" keep "]},"fieldSources":{"specialty":"ai_scan","bio":"ai_scan","domains":"ai_scan","skills":"ai_scan"},)"
            R"("diagnosticItems":[{"extract":"e","dateIso":null,"projectHint":"p","guaranteeMissing":"g"}],)"
            R"("suggestedPersona":{"needsExpert":false,"offersExpertise":true}})");

  // A domain without skills gives no specialty and no suggested persona.
  auto domains_only = to_onboarding_scan_result(answer_with({{"health-care", "", ""}}, {}));
  EXPECT_EQ(json::dump_compact(to_json(domains_only)),
            R"({"initialDraft":{"domains":[{"id":"health-care","shortLabel":"","summary":""}]},)"
            R"("fieldSources":{"domains":"ai_scan"},"diagnosticItems":[]})");
}

}  // namespace
}  // namespace velto::skill_extraction
