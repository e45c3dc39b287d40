/*
 * Tests the cutting of Markdown into sections, the comparison of a sent text with a received one,
 * and the JSON form of a change. The comparison tests read the order and kinds of the changes as
 * one string, then look at single bodies and summaries.
 */
#include "mission_cycle/sections.h"

#include <gtest/gtest.h>

namespace velto::mission_cycle {
namespace {

using K = MissionSemanticChangeKind;

// Puts the changes into one string, so that a single comparison covers their number, order and
// kinds; each entry leaves a space after it, the last one too.
std::string kinds(const std::vector<MissionSemanticChange>& changes) {
  std::string out;
  for (const auto& c : changes) out += c.section + ":" + std::string(to_string(c.kind)) + " ";
  return out;
}

// "Scope" runs on through its level 3 child up to "Budget", so the lines of "Deliverables" appear
// in both bodies. "##nospace", "#### deep" and "# Title" are no section headings and stay in the
// body around them.
TEST(MarkdownSections, Splitting) {
  auto s = split_markdown_sections(
      "intro\n## Scope\nwhat\n### Deliverables\nfiles\n##nospace\n#### deep\n   ## Budget  \n\n10\n# Title\nmore\n## Empty\n## Last");
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].heading, "Scope");
  EXPECT_EQ(s[0].body, "what\n### Deliverables\nfiles\n##nospace\n#### deep");
  EXPECT_EQ(s[1].heading, "Deliverables");
  EXPECT_EQ(s[1].body, "files\n##nospace\n#### deep");
  EXPECT_EQ(s[2].heading, "Budget");
  EXPECT_EQ(s[2].body, "10\n# Title\nmore");
  EXPECT_EQ(s[3].body, "");
  EXPECT_EQ(s[4].heading, "Last");
  EXPECT_TRUE(split_markdown_sections("no headings\n# Title\n").empty());

  // CRLF bodies come back joined with "\n", a carriage return inside a line stays, and a
  // heading indented with a no-break space counts.
  auto crlf = split_markdown_sections("## A\r\nx\r\ny\r\n\r\n\xC2\xA0## B\r\nin\rline\r\n");
  ASSERT_EQ(crlf.size(), 2u);
  EXPECT_EQ(crlf[0].body, "x\ny");
  EXPECT_EQ(crlf[1].heading, "B");
  EXPECT_EQ(crlf[1].body, "in\rline");
}

TEST(MarkdownSections, Comparison) {
  EXPECT_TRUE(build_semantic_changes("plain", "text").empty());
  auto same = build_semantic_changes("## A\na\n## B\nb\n", "## A\na\n## B\nb\n");
  EXPECT_EQ(kinds(same), "A:kept B:kept ");

  // A is kept because its line ends are evened out before the comparison. B matches by heading
  // text although its level changed, and one space fewer makes it modified. The second received A
  // is skipped, while both sent "Twice" sections are listed as removed.
  auto c = build_semantic_changes("## A\r\na\r\n\r\n## B\nb  c\n## Gone\ng\n## Twice\n1\n## Twice\n2\n",
                                  "## A\na\n## New\nn\n### B\nb c\n## A\nlater\n");
  EXPECT_EQ(kinds(c), "A:kept New:added B:modified Gone:removed Twice:removed Twice:removed ");
  EXPECT_EQ(c[1].before, "");
  EXPECT_EQ(c[2].before, "b  c");
  EXPECT_EQ(c[2].after, "b c");
  EXPECT_EQ(c[3].after, "");
  EXPECT_EQ(c[5].before, "2");
  EXPECT_EQ(c[0].summary, "Le client a conserv\xC3\xA9 la section \xC2\xAB A \xC2\xBB.");
  EXPECT_EQ(c[1].summary, "Le client a ajout\xC3\xA9 la section \xC2\xAB New \xC2\xBB.");
  EXPECT_EQ(c[2].summary, "Le client a modifi\xC3\xA9 la section \xC2\xAB B \xC2\xBB.");
  EXPECT_EQ(c[3].summary, "Le client a retir\xC3\xA9 la section \xC2\xAB Gone \xC2\xBB.");

  // The first received body of a repeated heading, against the first sent one.
  auto r = build_semantic_changes("## A\n1\n## A\n2\n", "## A\n2\n## A\n1\n");
  EXPECT_EQ(kinds(r), "A:modified ");
  EXPECT_EQ(r[0].after, "2");
}

TEST(MarkdownSections, ChangeRecordJson) {
  MissionSemanticChange c{"S", K::Removed, "b", "", "sum"};
  auto j = to_json(c);
  EXPECT_EQ(j.dump(), R"({"section":"S","kind":"removed","before":"b","after":"","summary":"sum"})");
  EXPECT_EQ(read_semantic_change(j).kind, K::Removed);
  j.erase("after");
  EXPECT_THROW(read_semantic_change(j), json::DecodeError);
  // The missing key is put back first, so that the next failure can come only from the capitalised
  // kind.
  j["after"] = "";
  j["kind"] = "Removed";
  EXPECT_THROW(read_semantic_change(j), json::DecodeError);
}

}  // namespace
}  // namespace velto::mission_cycle
