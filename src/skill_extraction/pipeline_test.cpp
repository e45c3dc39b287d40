/*
 * Checks the scan cache on disk and the progress reports that the two pipelines give up to a
 * failure. The cache tests take a context through its file name, the written text and the read
 * back, with times built from one fixed moment so that no age depends on the real clock. The scan
 * tests record each progress report as compact JSON and compare the whole list, which shows both
 * the order of the stages and where the run stopped. Each test creates its temporary home first,
 * since the cache file and the session logs are both looked up under the home folder.
 */
#include "skill_extraction/pipeline.h"

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/time.h"
#include "testing/agent_fakes.h"
#include "testing/errors.h"
#include "testing/temp_home.h"

namespace velto::skill_extraction {
namespace {

using namespace std::chrono_literals;

// 2026-06-03T10:00:00Z
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1780480800));

// Leaves the other fields absent, so the text hashed for the file name is a single line such as
// "country:FR\n".
OnboardingUserContext country(std::string c) {
  OnboardingUserContext ctx;
  ctx.country = std::move(c);
  return ctx;
}

TEST(ScanCache, FileNames) {
  testing::TempHome home;
  const auto plain = home / ".velto/onboarding-scan-cache.json";
  EXPECT_EQ(scan_cache_path(std::nullopt), plain);
  EXPECT_EQ(scan_cache_path(OnboardingUserContext{}), plain);
  EXPECT_EQ(scan_cache_path(country("FR")),
            home / (".velto/onboarding-scan-cache." + crypto::sha256_hex("country:FR\n") + ".json"));
  // The digest's first digits are spelled out here, so the name is also checked without calling
  // crypto::sha256_hex. The offset 8 is the length of "/.velto/" after the home path.
  EXPECT_EQ(scan_cache_path(country("FR"))->find("onboarding-scan-cache.42536c4e"), home.path().size() + 8);
  OnboardingUserContext siret;
  // A field that is present but empty still counts: it adds the line "siret:\n", so this context
  // does not share the plain file.
  siret.siret = "";
  EXPECT_EQ(scan_cache_path(siret), home / (".velto/onboarding-scan-cache." + crypto::sha256_hex("siret:\n") + ".json"));
  // All five fields fix the order of the hashed lines. A different order would give other file
  // names, and results already cached would no longer be found.
  OnboardingUserContext all{"N", "C", "A", "FR", "S"};
  EXPECT_EQ(scan_cache_path(all), home / (".velto/onboarding-scan-cache." +
                                          crypto::sha256_hex("name:N\ncompany:C\nape:A\ncountry:FR\nsiret:S\n") + ".json"));
  // Values are hashed as given: neither letter case nor a leading space is evened out.
  EXPECT_NE(scan_cache_path(country("fr")), scan_cache_path(country("FR")));
  EXPECT_NE(scan_cache_path(country(" FR")), scan_cache_path(country("FR")));
}

TEST(ScanCache, WrittenAndReadWithinADay) {
  testing::TempHome home;
  OnboardingScanResult result;
  result.initial_draft.bio = "Bio";
  result.suggested_persona = OnboardingPersonaSuggestion{false, true};
  const auto ctx = country("FR");
  // The odd 120 ms shows that the stored time keeps its milliseconds.
  write_scan_cache(result, ctx, kNow + 120ms);
  const auto text = testing::read_file(*scan_cache_path(ctx));
  // The exact text also fixes what is left out: unset draft fields have no key, while the empty
  // fieldSources and diagnosticItems are written because the reader requires them.
  EXPECT_EQ(text,
            "{\n  \"cached_at\": \"2026-06-03T10:00:00.120Z\",\n  \"result\": {\n    \"initialDraft\": {\n"
            "      \"bio\": \"Bio\"\n    },\n    \"fieldSources\": {},\n    \"diagnosticItems\": [],\n"
            "    \"suggestedPersona\": {\n      \"needsExpert\": false,\n      \"offersExpertise\": true\n    }\n  }\n}");

  // Ages are counted from the write. Exactly 86,400 s still counts and one second more does not; a
  // file 500 ms ahead of the reader's clock is used, one 2 s ahead is not.
  struct Case {
    std::chrono::system_clock::duration after;
    bool used;
  } ages[] = {{86400s, true}, {86401s, false}, {-500ms, true}, {-2s, false}, {0s, true}};
  for (const auto& c : ages) {
    auto got = read_scan_cache(ctx, kNow + 120ms + c.after);
    EXPECT_EQ(got.has_value(), c.used) << std::chrono::duration_cast<std::chrono::milliseconds>(c.after).count();
    if (got) EXPECT_EQ(got->initial_draft.bio, "Bio");
  }
  EXPECT_FALSE(read_scan_cache(std::nullopt, kNow));  // another context's file

  // Any other offset, and the array form, read as well; a broken file is a miss.
  const auto path = *scan_cache_path(ctx);
  // Noon at +02:00 is 10:00 UTC, which is kNow, so the age is zero. The outer array holds the time
  // and the result by position.
  testing::write_file(path, R"(["2026-06-03T12:00:00+02:00", {"initialDraft": {}, "fieldSources": {}, "diagnosticItems": []}])");
  EXPECT_TRUE(read_scan_cache(ctx, kNow));
  // Among these are a time that does not parse, a result without its required diagnosticItems, a
  // byte that is not UTF-8, and text after a complete value.
  for (const char* bad : {R"({"cached_at": "yesterday", "result": {"initialDraft": {}, "fieldSources": {}, "diagnosticItems": []}})",
                          R"({"cached_at": "2026-06-03T10:00:00Z", "result": {"initialDraft": {}, "fieldSources": {}}})",
                          R"({"cached_at": "2026-06-03T10:00:00Z", "cached_at": "2026-06-03T10:00:00Z", "result": {}})",
                          "{\"cached_at\": \"2026-06-03T10:00:00Z\", \"result\": {\"initialDraft\": {\"bio\": \"\xff\"},"
                          " \"fieldSources\": {}, \"diagnosticItems\": []}}",
                          "{} trailing"}) {
    testing::write_file(path, bad);
    EXPECT_FALSE(read_scan_cache(ctx, kNow)) << bad;
  }
}

TEST(OnboardingScan, EarlyFailures) {
  testing::TempHome home;
  std::vector<std::string> stages;
  auto record = [&](const OnboardingScanProgress& p) { stages.push_back(json::dump_compact(p.to_json())); };
  testing::write_file(home / "file", "x");
  EXPECT_EQ(testing::error_of([&] { extract_onboarding_scan_from_sessions_with_progress(home / "file", {}, record); }),
            "Vault path '" + home / "file" + "' is not a directory");
  // The vault is checked before the first report, so a wrong path leaves the list empty.
  EXPECT_TRUE(stages.empty());
  // The home folder itself passes as a vault, so the run gets as far as "preparing" and then stops
  // for want of session logs.
  EXPECT_EQ(testing::error_of([&] { extract_onboarding_scan_from_sessions_with_progress(home.path(), {}, record); }),
            "No AI sessions found in ~/.claude/projects or ~/.codex/sessions");
  EXPECT_EQ(stages, std::vector<std::string>{R"({"stage":"preparing"})"});
  EXPECT_EQ(testing::error_of([&] { extract_skills_from_sessions(home / "missing"); }),
            "Vault path '" + home / "missing" + "' is not a directory");
}

// The answer is read only after "analyzing" was shown, so a reply that cannot be read
// fails in that stage, not in the scanning one.
TEST(OnboardingScan, AnalyzingComesBeforeTheAnswerIsRead) {
  testing::FakeAgents fx;
  // The log lies directly in a project folder, where the Claude scan looks, and 600 bytes are
  // enough for it to count. Its content need not be JSON, because the sample copies bytes without
  // parsing them.
  testing::write_file(fx.home() + "/.claude/projects/p/s.jsonl", std::string(600, 'x'));
  testing::write_file(fx.home() + "/answer.txt", "no object here");
  fx.set_env("FAKE_AGENT_FIXTURE", fx.home() + "/answer.txt");
  fx.set_env("FAKE_AGENT_STDIN", "1");  // the sample is read, never left unread by an early exit
  std::vector<std::string> stages;
  auto record = [&](const OnboardingScanProgress& p) { stages.push_back(json::dump_compact(p.to_json())); };
  EXPECT_EQ(testing::error_of([&] { extract_onboarding_scan_from_sessions_with_progress(fx.vault(), {}, record); }),
            "Could not locate a JSON object in the claude response. First 200 chars: no object here");
  // One log gives a sessionCount of 1, and "finishing" is missing because the failed reading ends
  // the run.
  EXPECT_EQ(stages, (std::vector<std::string>{R"({"stage":"preparing"})", R"({"stage":"scanning","sessionCount":1})",
                                              R"({"stage":"analyzing"})"}));
}

}  // namespace
}  // namespace velto::skill_extraction
