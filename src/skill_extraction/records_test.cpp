/*
 * Checks the record readers and writers against literal JSON. Good input is tried as objects, as
 * arrays that stop early and as nested arrays; refused input is compared by its message or just by
 * the fact that it fails. Writers are compared with their exact text, which fixes key order and
 * escaping, and that text is then read back. Inputs that must show a repeated key go through a
 * parse that keeps both copies.
 */
#include "skill_extraction/records.h"

#include <gtest/gtest.h>

namespace velto::skill_extraction {
namespace {

// Gives an empty text when nothing was thrown, so comparing with "" tells failure from success.
// Only DecodeError is caught; another exception escapes and fails the test.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const json::DecodeError& e) {
    return e.what();
  }
  return "";
}

// The readers refuse a listed key given twice, which they can only notice when the parser has not
// already merged the two.
Json keep(std::string_view text) { return json::parse(text, {.keep_repeated_keys = true}); }

TEST(SummaryRecords, ArrayAndObjectForms) {
  // One value covers the only required field; the nine others fall back to empty.
  auto one = read_onboarding_skill_summary(Json::parse(R"(["Only a name"])"));
  EXPECT_EQ(one.name, "Only a name");
  EXPECT_TRUE(one.summary.empty() && one.when_to_engage.empty() && one.proof.empty());
  auto d = read_onboarding_domain_summary(Json::parse(R"(["legal-compliance", "Droit"])"));
  EXPECT_EQ(d.short_label, "Droit");
  EXPECT_EQ(d.summary, "");
  // The key domain_id is not the listed domainId, so it is skipped as unknown and the field stays
  // empty. The empty name passes because only its presence is required.
  auto snake = read_onboarding_skill_summary(Json::parse(R"({"name": "", "domain_id": "x"})"));
  EXPECT_EQ(snake.name, "");
  EXPECT_EQ(snake.domain_id, "");
  // Allowed for this record because none of its fields is required; the same input is refused for
  // the summaries below.
  auto item = read_diagnostic_item(Json::array());
  EXPECT_FALSE(item.date_iso || item.project_hint);
  EXPECT_EQ(read_diagnostic_item(Json::parse(R"({"dateIso": null, "projectHint": "p"})")).project_hint, "p");

  // `skill` chooses the reader: true for the skill summary, false for the domain summary.
  struct Case {
    std::string text, message;
    bool skill;
  } refused[] = {
      {R"([])", "invalid length 0, expected struct OnboardingSkillSummary with 10 elements", true},
      {R"([])", "invalid length 0, expected struct OnboardingDomainSummary with 3 elements", false},
      {R"(["a", "b", "c", "d"])", "invalid length 4, expected fewer elements in array", false},
      {R"({"summary": "s"})", "missing field `name`", true},
      {R"({"name": "a", "name": "b"})", "duplicate field `name`", true},
      {R"({"name": "a", "whenToEngage": null})", "invalid type: null, expected a sequence", true},
      {R"({"name": "a", "whenToEngage": [1]})", "invalid type: integer `1`, expected a string", true},
      {R"("legal-compliance")", "invalid type: string \"legal-compliance\", expected struct OnboardingDomainSummary",
       false},
      {R"(3)", "invalid type: integer `3`, expected struct OnboardingSkillSummary", true},
  };
  for (const auto& c : refused) {
    // Parsed with repeated keys kept for all rows, because the row with two names depends on it.
    Json v = keep(c.text);
    auto err = c.skill ? error_of([&] { read_onboarding_skill_summary(v); })
                       : error_of([&] { read_onboarding_domain_summary(v); });
    EXPECT_EQ(err, c.message) << c.text;
  }
  // A key the record does not list may repeat.
  EXPECT_NO_THROW(read_onboarding_domain_summary(keep(R"({"id": "a", "x": 1, "x": 2})")));
}

TEST(SummaryRecords, WrittenWholeAndReadBack) {
  OnboardingSkillSummary s;
  // Quotes, backslashes and the line break must come out escaped, while accented letters and the
  // check mark stay as plain UTF-8.
  s.name = "Contrats \"clés\" \\ C:\\new\nligne";
  s.approach = {"étape ✓"};
  EXPECT_EQ(json::dump_compact(to_json(s)),
            R"({"name":"Contrats \"clés\" \\ C:\\new\nligne","summary":"","domainId":"","problemTreated":"",)"
            R"("whenToEngage":[],"approach":["étape ✓"],"deliverables":[],"supportingServices":[],"toolsUsed":[],"proof":""})");
  // Layout must not matter: the compact and the indented text give back the same name and
  // approach.
  for (auto text : {json::dump_compact(to_json(s)), json::dump_pretty(to_json(s))}) {
    auto back = read_onboarding_skill_summary(Json::parse(text));
    EXPECT_EQ(back.name, s.name);
    EXPECT_EQ(back.approach, s.approach);
  }
  EXPECT_EQ(json::dump_pretty(to_json(OnboardingDomainSummary{"a", "", ""})),
            "{\n  \"id\": \"a\",\n  \"shortLabel\": \"\",\n  \"summary\": \"\"\n}");
}

TEST(ExtractedRecords, SkillWriterAndReader) {
  // Five of the sixteen values, so the fifth position must land in whenToEngage and the rest stay
  // empty.
  auto s = read_extracted_skill(Json::parse(R"(["N", "S", "legal-compliance", "P", ["w"]])"));
  EXPECT_EQ(s.problem_treated, "P");
  EXPECT_EQ(s.when_to_engage, std::vector<std::string>{"w"});
  // Fills the last field, so that the expected text below has content at both ends of the key
  // order.
  s.anti_patterns = {"z"};
  const std::string written = json::dump_compact(to_json(s));
  EXPECT_EQ(written,
            R"({"name":"N","summary":"S","domainId":"legal-compliance","problemTreated":"P","whenToEngage":["w"],)"
            R"("deliverables":[],"approach":[],"exclusions":[],"inputsRequired":[],"supportingServices":[],)"
            R"("toolsUsed":[],"proof":"","workingPatterns":[],"decisionCriteria":[],"guardrails":[],"antiPatterns":["z"]})");
  // Comparing the text written again covers all sixteen fields at once, without naming them.
  EXPECT_EQ(json::dump_compact(to_json(read_extracted_skill(Json::parse(written)))), written);
  EXPECT_EQ(error_of([] { read_extracted_skill(Json::array()); }),
            "invalid length 0, expected struct ExtractedSkill with 16 elements");
  EXPECT_EQ(error_of([] { read_extracted_domain(Json::array()); }),
            "invalid length 0, expected struct ExtractedDomain with 3 elements");
}

TEST(ScanResultReader, CacheShapes) {
  // A null is the same as a missing key for a field source and for the persona.
  auto ok = read_onboarding_scan_result(
      Json::parse(R"({"initialDraft": {}, "fieldSources": {"bio": null}, "diagnosticItems": [], "suggestedPersona": null})"));
  EXPECT_FALSE(ok.suggested_persona);
  EXPECT_FALSE(ok.field_sources.bio);
  EXPECT_TRUE(ok.initial_draft.skills.empty());
  // Every level is given by position: the draft has no specialty and the bio "bio", sources and
  // items are empty, and the persona is [false, true].
  auto arrays = read_onboarding_scan_result(Json::parse(R"([[null, "bio"], [], [], [false, true]])"));
  EXPECT_EQ(arrays.initial_draft.bio, "bio");
  EXPECT_TRUE(arrays.suggested_persona->offers_expertise);
  // In turn: no diagnosticItems, two values where three are required, a persona with one flag,
  // initialDraft given twice, and a text in place of the draft. The repeated draft is valid in
  // both copies, so only the repetition can make it fail.
  for (const char* bad : {R"({"initialDraft": {}, "fieldSources": {}})", R"([{}, {}])",
                          R"({"initialDraft": {}, "fieldSources": {}, "diagnosticItems": [], "suggestedPersona": [true]})",
                          R"({"initialDraft": [], "fieldSources": {}, "diagnosticItems": [], "initialDraft": {}})",
                          R"({"initialDraft": "x", "fieldSources": {}, "diagnosticItems": []})"})
    EXPECT_NE(error_of([&] { read_onboarding_scan_result(keep(bad)); }), "") << bad;
}

}  // namespace
}  // namespace velto::skill_extraction
