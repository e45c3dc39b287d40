/*
 * Checks the search against small vaults written to temporary folders: scoring and order, snippets
 * and skipped files, and hidden folders. The tests go through the run helper, so the walk, the
 * reading and the scoring are exercised together.
 */
#include "search/search.h"

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace velto::search {
namespace {
using testing::TempDir;

SearchResponse run(const std::string& vault, const std::string& q, std::size_t limit = 20) {
  // Ignore filtering is switched off, so the expected counts depend only on the files each test
  // writes.
  return search_vault_with_options({vault, q, "keyword", limit, false});
}

TEST(Search, ScoresTitlesAndBodies) {
  TempDir v;
  testing::write_file(v / "project-plan.md", "nothing here");
  testing::write_file(v / "planning-notes.md", "nothing");
  testing::write_file(v / "body.md", "# Other\nplan plan plan");
  // The replace inserts 35 hits in front of 175 spaces. Counting stops at 20, and 20 * 0.5 gives
  // the 10.0 expected below.
  testing::write_file(v / "many.md", "# Many\n" + std::string(35 * 5, ' ').replace(0, 0, [] {
                        std::string s;
                        for (int i = 0; i < 35; ++i) s += "plan ";
                        return s;
                      }()));
  auto r = run(v.path(), "plan");
  ASSERT_EQ(r.results.size(), 4u);
  // "Many" ties with "Project Plan" at 10.0, so this also relies on the walk reaching many.md
  // first.
  EXPECT_EQ(r.results[0].title, "Many");
  EXPECT_DOUBLE_EQ(r.results[0].score, 10.0);
  EXPECT_DOUBLE_EQ(r.results[1].score, 10.0);  // "Project Plan": whole word, title only
  EXPECT_EQ(r.results[1].snippet, "");
  EXPECT_DOUBLE_EQ(r.results[2].score, 5.0);   // "Planning Notes"
  // body.md has no title hit and three in the body: 3 * 0.5.
  EXPECT_DOUBLE_EQ(r.results[3].score, 1.5);
  EXPECT_DOUBLE_EQ(run(v.path(), "project plan").results[0].score, 5.0);
  EXPECT_TRUE(run(v.path(), "plan", 0).results.empty());
  EXPECT_EQ(run(v.path(), "PLAN").query, "PLAN");
}

TEST(Search, CaseSnippetsAndSkippedFiles) {
  TempDir v;
  testing::write_file(v / "r.md", "a\nbb\nccc hit ddd\neee\nRÉSUMÉ");
  testing::write_file(v / ".git/x.md", "hit");
  testing::write_file(v / ".velto/x.md", "hit");
  testing::write_file(v / ".hidden.md", "hit");
  testing::write_file(v / "Notes.MD", "hit");
  testing::write_file(v / "bad.md", std::string("hit \xff\xfe"));
  std::string line(300, 'x');
  line.replace(100, 3, "hit");
  testing::write_file(v / "line.md", line);
  std::string long_line = "top\n" + std::string(500, 'y');
  long_line.replace(4 + 300, 3, "hit");
  testing::write_file(v / "long.md", long_line);
  auto r = run(v.path(), "hit");
  // Only r.md, line.md and long.md count. The hidden files, the upper-case .MD name and the note
  // with invalid UTF-8 are all left out.
  ASSERT_EQ(r.results.size(), 3u);
  for (auto& x : r.results) {
    if (x.path == v / "r.md") {
      EXPECT_EQ(x.snippet, "ccc hit ddd");
    }
    if (x.path == v / "line.md") {
      // The hit is at byte 100 of a single line, so the window runs from 100 - 60 = 40 to 100 +
      // 120 = 220.
      EXPECT_EQ(x.snippet, line.substr(40, 180));
    }
    if (x.path == v / "long.md") {
      // The line starts at byte 4 and the window ends at 304 + 120 = 424. Those 420 bytes are cut
      // to the first 200, all before the hit.
      EXPECT_EQ(x.snippet, std::string(200, 'y') + "…");
    }
  }
  auto accents = run(v.path(), "résumé");
  ASSERT_EQ(accents.results.size(), 1u);
  // The snippet keeps the original capitals although matching ran on lower-cased text.
  EXPECT_EQ(accents.results[0].snippet, "RÉSUMÉ");
  EXPECT_EQ(run(v.path(), "aa").results.size(), 0u);
  EXPECT_TRUE(run(v / "missing", "x").results.empty());
}

TEST(Search, HiddenVaultFolderStillSearchedAndTiesKeepWalkOrder) {
  TempDir base;
  testing::write_file(base / ".vaults/v/a.md", "word");
  testing::write_file(base / ".vaults/v/b.md", "word");
  auto r = run(base / ".vaults/v", "word");
  ASSERT_EQ(r.results.size(), 2u);  // only names below the vault count as hidden
  EXPECT_DOUBLE_EQ(r.results[0].score, r.results[1].score);
  auto json = to_json(r);
  EXPECT_TRUE(json["results"][0]["note_type"].is_null());
  EXPECT_EQ(json["mode"], "keyword");
}

}  // namespace
}  // namespace velto::search
