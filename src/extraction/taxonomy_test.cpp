/*
 * Checks the built-in list against its own rules, then text resolution, concurrent use, the
 * rendered prompt and the parser's defaults and refusals. The first four tests go through the
 * process-wide statics, while the last parses small texts of its own. Counts and ranks are pinned,
 * so a deliberate change to the list must update them here.
 */
#include "extraction/taxonomy.h"

#include <thread>

#include <gtest/gtest.h>

#include "core/text.h"
#include "testing/errors.h"

namespace velto::extraction {
namespace {

TEST(Taxonomy, BuiltInList) {
  const auto& t = taxonomy();
  ASSERT_EQ(t.domains.size(), 13u);
  std::size_t aliases = 0;
  for (std::size_t i = 0; i < t.domains.size(); ++i) {
    // Ranks run in steps of ten in text order: index 0 has 10, index 12 has 130.
    EXPECT_EQ(t.domains[i].order, static_cast<std::int64_t>(10 * (i + 1)));
    aliases += t.domains[i].aliases.size();
    // Every alias leads back to its own domain: none is claimed twice.
    for (const auto& a : t.domains[i].aliases) EXPECT_EQ(resolve_domain_id(a), t.domains[i].id) << a;
  }
  EXPECT_EQ(aliases, 275u);
  EXPECT_EQ(find_domain("legal-compliance")->short_label.fr, "Droit");
  EXPECT_EQ(find_domain("health-care")->color, "#FC8181");
  EXPECT_EQ(find_domain("Legal-compliance"), nullptr);
}

TEST(Taxonomy, Resolution) {
  // Outer white space, including a no-break space, and letter case are folded; accents and doubled
  // inner blanks are not, so those spellings find nothing.
  struct Case {
    std::string_view text;
    std::optional<std::string_view> id;
  } cases[] = {
      {" LAW ", "legal-compliance"},
      {"Legal-Compliance", "legal-compliance"},
      {"ai", "technology-development"},
      {"ia", "technology-development"},
      {"PM", "product-innovation"},
      {"po", "product-innovation"},
      {"propriete intellectuelle", "legal-compliance"},
      {"\u00a0avocat\n", "legal-compliance"},
      {"propri\u00e9t\u00e9 intellectuelle", std::nullopt},
      {"propriete  intellectuelle", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"astrology", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_domain_id(c.text), c.id) << c.text;
}

TEST(Taxonomy, ResolutionFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // The vector gets its full size before any thread starts, so each thread writes its own element
  // and nothing is reallocated under it.
  std::vector<std::optional<std::string_view>> got(8);
  // The index is captured by value because the loop goes on changing it while the threads run.
  for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = resolve_domain_id("SEO"); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, "communication-advertising");
}

TEST(Taxonomy, RenderedForThePrompt) {
  const std::string text = render_taxonomy_for_prompt();
  auto lines = velto::text::split(text, '\n');
  ASSERT_EQ(lines.size(), 14u);  // 13 lines and the final line feed
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[0], "- legal-compliance               (\"Droit, juridique, conformit\u00e9\")");
  EXPECT_EQ(lines[6], "- sales-business-development     (\"Vente, commercial, d\u00e9veloppement commercial\")");
  EXPECT_EQ(lines[10], "- health-care                    (\"Sant\u00e9, soin\")");
  EXPECT_EQ(lines[12].rfind("- hospitality-tourism ", 0), 0u);
}

TEST(Taxonomy, ReaderDefaultsAndRefusals) {
  // The first id has 31 characters, one over the padding width. Unknown members, at the root and
  // inside a domain, must be ignored.
  auto file = parse_taxonomy(R"({"x": [1, {}], "domains": [
      {"id": "a-very-long-domain-identifier-x", "short_label": {"en": "A"}},
      {"id": "b", "label": {"en": "Bee"}, "order": -3, "aliases": ["z"], "extra": null}]})");
  ASSERT_EQ(file.domains.size(), 2u);
  EXPECT_EQ(file.domains[0].order, 0);
  EXPECT_EQ(file.domains[1].order, -3);
  EXPECT_EQ(render_taxonomy_for_prompt(file),
            "- a-very-long-domain-identifier-x (\"\")\n"
            "- b                              (\"Bee\")\n");
  // Each text breaks one rule: missing list, repeated key, missing id, fractional order, order too
  // large, repeated label key, trailing text.
  for (const char* bad : {R"({})", R"({"domains": [], "domains": []})", R"({"domains": [{"label": {}}]})",
                          R"({"domains": [{"id": "a", "order": 1.5}]})",
                          R"({"domains": [{"id": "a", "order": 9223372036854775808}]})",
                          R"({"domains": [{"id": "a", "label": {"fr": "x", "fr": "y"}}]})", R"({"domains": []} x)"})
    EXPECT_ANY_THROW(parse_taxonomy(bad)) << bad;
}

}  // namespace
}  // namespace velto::extraction
