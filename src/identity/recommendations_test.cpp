/*
 * Pins the exact output of the recommendation notes: file names, slugs, link encoding, full note
 * texts, and which notes get written to a temporary vault. The expected strings are literal, so a
 * change in the format shows up here.
 */
#include "identity/recommendations.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace velto::identity::recommendations {
namespace {

using seeder::SeedDiagnosticItem;

TEST(Recommendations, FileNamesSlugsAndLinks) {
  // Covers each way a name is formed: date with hint, neither, blanks counted as missing, a hint
  // without letters, a date with path signs, and ligatures. "Å" and "ß" have no fold, so "Åland ß"
  // ends as "land".
  struct Case {
    SeedDiagnosticItem item;
    std::size_t n;
    std::string name;
  } cases[] = {
      {{"", "", "2024-03-05T10:00:00Z", "  Projet ÉLAN — Phase 2 "}, 1, "2024-03-05-projet-elan-phase-2.md"},
      {{"", "", std::nullopt, std::nullopt}, 3, "recommandation-3.md"},
      {{"", "", " ", "  "}, 4, "recommandation-4.md"},
      {{"", "", std::nullopt, "?!…"}, 1, "recommandation.md"},
      {{"", "", "../a/b.c", std::nullopt}, 1, "---a-b-c.md"},
      {{"", "", std::nullopt, "Œuvre Æsir — Åland ß"}, 1, "oeuvre-aesir-land.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(note_file_name(c.item, c.n), c.name);
  EXPECT_EQ(slug("--Hello, World!!"), "hello-world");
  EXPECT_EQ(percent_encode("Un été à Paris?"), "Un%20%C3%A9t%C3%A9%20%C3%A0%20Paris%3F");
  EXPECT_EQ(percent_encode("a-b.c_d~e"), "a-b.c_d~e");
}

TEST(Recommendations, NoteTextWithAndWithoutOptionalPieces) {
  EXPECT_EQ(note_text({" Le client a signé? ", " Une relecture ", " 2024-03-05T10:00:00Z ", " Projet X "}, 1),
            "---\ntype: Recommendation\nstatus: pending\nsourceDateIso: \"2024-03-05T10:00:00Z\"\n"
            "sourceProjectHint: Projet X\n---\n\n# Projet X\n\n> Le client a signé?\n\n"
            "**Ce qu'une signature humaine aurait apporté :** Une relecture\n\n"
            "[Interroger un expert](velto://find-expert?q=Le%20client%20a%20sign%C3%A9%3F)\n");
  // With all pieces missing, the number supplies the heading and the link stays, with an empty
  // query.
  EXPECT_EQ(note_text({"", "", std::nullopt, std::nullopt}, 2),
            "---\ntype: Recommendation\nstatus: pending\n---\n\n# Recommandation 2\n\n"
            "[Interroger un expert](velto://find-expert?q=)\n");
}

TEST(Recommendations, WritesOnlyMissingNotesAndCountsThem) {
  testing::TempDir vault;
  EXPECT_EQ(write_recommendations(vault.path(), {}), 0u);
  EXPECT_FALSE(std::filesystem::exists(vault / "Recommendations"));
  const std::vector<SeedDiagnosticItem> items = {
      {"one", "", "2024-01-01", "P"}, {"two", "", "2024-01-01", "P"}, {"three", "", std::nullopt, std::nullopt}};
  // Items one and two both map to "2024-01-01-p.md", so three items give two files, and the next
  // line checks that the first item's text won.
  EXPECT_EQ(write_recommendations(vault.path(), items), 2u);  // the second collides with the first
  EXPECT_NE(testing::read_file(vault / "Recommendations/2024-01-01-p.md").find("> one"), std::string::npos);
  // Stands for a note the user has edited. With the other note removed, the second run has one
  // file to write and must leave this one alone.
  testing::write_file(vault / "Recommendations/recommandation-3.md", "mine");
  std::filesystem::remove(vault / "Recommendations/2024-01-01-p.md");
  EXPECT_EQ(write_recommendations(vault.path(), items), 1u);
  EXPECT_EQ(testing::read_file(vault / "Recommendations/recommandation-3.md"), "mine");
}

}  // namespace
}  // namespace velto::identity::recommendations
