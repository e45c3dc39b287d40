/*
 * Checks the note parser against literal inputs: titles, snippets, word counts and links from
 * strings, then entries built from files in a temporary folder, and finally the JSON form of an
 * entry. Expected values are written out in full, so each case states one rule of the parser by
 * example.
 */
#include "vault/parsing.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/temp_home.h"

namespace velto::vault {
namespace {
using namespace parsing;

TEST(NoteParsing, Titles) {
  EXPECT_EQ(derive_markdown_title_from_content("---\ntitle: FM\n---\n# Heading\n", "x.md"), "Heading");
  // An H1 after other body text is not the note's title, so the frontmatter decides.
  EXPECT_EQ(derive_markdown_title_from_content("---\ntitle: FM\n---\nintro\n# Later\n", "x.md"), "FM");
  // With neither heading nor frontmatter, the title comes from the file name, with ".md" removed
  // and the dash turned into a space.
  EXPECT_EQ(derive_markdown_title_from_content("text\n", "getting-started.md"), "Getting Started");
  EXPECT_EQ(extract_title(std::nullopt, "", "NOTES.MD"), "NOTES.MD");
  EXPECT_FALSE(extract_h1_title("## Sub\n# Late"));
  // Nothing is left of this heading once its marks are stripped.
  EXPECT_FALSE(extract_h1_title("# **__**"));
  EXPECT_FALSE(extract_h1_title("#NoSpace"));
  // Only dashes separate words, so "a_b" stays one word, and the first letter is raised as a
  // character, not as a byte.
  EXPECT_EQ(slug_to_title("--\xc3\xa9t\xc3\xa9-a_b c-"), "\xc3\x89t\xc3\xa9 A_b c");
  EXPECT_EQ(slug_to_title(""), "");
}

TEST(NoteParsing, Snippets) {
  std::string s160(160, 'x'), s161(161, 'x');
  EXPECT_EQ(extract_snippet(s160), s160);
  // 160 bytes is the last length that passes unchanged; one more brings the cut and the dots.
  EXPECT_EQ(extract_snippet(s161), s160 + "...");
  std::string straddle = std::string(159, 'x') + "\xc3\xa9" + "yy";  // é over bytes 159-160
  // Cutting at 160 would split é, so 159 bytes remain before the dots.
  EXPECT_EQ(extract_snippet(straddle), std::string(159, 'x') + "...");
  EXPECT_EQ(extract_snippet("# Title\n## One\n### Two\n"), "One Two");
  EXPECT_EQ(extract_snippet("- a\n* b\n+ c\n12. d\n1234. e\n"), "a b c d 1234. e");
  // Both link forms shrink to their visible text, but brackets without a target are ordinary text
  // and stay.
  EXPECT_EQ(extract_snippet("See [the docs](http://x) and [[t|alias]] and [plain] x"), "See the docs and alias and [plain] x");
  EXPECT_EQ(extract_snippet("```\ncode line\n```\n---\ntext"), "code line text");
}

TEST(NoteParsing, WordsAndLinks) {
  // Lines and tokens of marks alone add nothing, which leaves "two" and "words".
  EXPECT_EQ(count_body_words("---\na: 1\n---\n# T\n-----\n- \ntwo words |"), 2u);
  EXPECT_EQ(extract_outgoing_links("[[b]] [[a|x]] [[a]] [[|empty]] [[a#sec]]"),
            (std::vector<std::string>{"a", "a#sec", "b"}));
  // An opening pair without its closing pair is no link.
  EXPECT_TRUE(extract_outgoing_links("[[]").empty());
}

TEST(NoteParsing, EntryFromAFile) {
  testing::TempDir d;
  testing::write_file(d / "n.md",
                      "---\ntype: Project\nbelongs_to: \"[[p]]\"\nBelongs to: \"[[q]]\"\nrelated_to: \"[[x]]\"\n---\n"
                      "# N\n[[inside]] body\n");
  auto e = parse_md_file(d / "n.md", GitDates{100, 200});
  EXPECT_EQ(e.relationships["Type"], std::vector<std::string>{"[[project]]"});
  EXPECT_EQ(e.belongs_to, std::vector<std::string>{"[[p]]"});
  EXPECT_EQ(e.outgoing_links, std::vector<std::string>{"inside"});
  EXPECT_EQ(e.created_at, 100u);
  // The later of the two dates wins, and the new file's own date is later than 200.
  EXPECT_GE(*e.modified_at, 200u);
  testing::write_file(d / "t.md", "---\ntype: Type\n---\n");
  // The type note itself has no relationship to its type.
  EXPECT_EQ(parse_md_file(d / "t.md").relationships.count("Type"), 0u);
  testing::write_file(d / "l.md", "---\ntype: \"[[Custom]]\"\n---\n");
  // A value already written as a link is not lowered or wrapped again.
  EXPECT_EQ(parse_md_file(d / "l.md").relationships["Type"], std::vector<std::string>{"[[Custom]]"});
  testing::write_file(d / "bad.md", "caf\xe9");
  try {
    parse_md_file(d / "bad.md");
    // Reached only when the parser accepted the bad byte without throwing.
    FAIL();
  } catch (const CommandError& err) {
    EXPECT_EQ(std::string(err.what()).rfind("Failed to read " + (d / "bad.md") + ": ", 0), 0u);
  }
}

TEST(VaultEntryJson, WritesAllMembersAndReadsStrictly) {
  VaultEntry img;
  img.path = "/v/i.png";
  img.filename = "i.png";
  img.title = "i.png";
  img.file_kind = "binary";
  auto j = to_json(img);
  EXPECT_EQ(j.size(), 32u);
  EXPECT_TRUE(j["isA"].is_null());
  EXPECT_TRUE(j["visible"].is_null());
  EXPECT_EQ(j["properties"], json::Json::object());
  // Equality after the round trip covers the null and empty members as well.
  EXPECT_EQ(entry_from_json(j), img);
  auto minimal = j;
  for (const char* k : {"fileKind", "outgoingLinks", "properties", "listPropertiesDisplay", "icon"}) minimal.erase(k);
  // Unknown members must not stop an entry from being read.
  minimal["extra"] = 1;
  auto back = entry_from_json(minimal);
  EXPECT_EQ(back.file_kind, "markdown");
  EXPECT_FALSE(back.icon);
  for (const char* required : {"wordCount", "path", "hasH1"}) {
    auto broken = j;
    broken.erase(required);
    // Unlike the members erased above, these have no default, and the name is printed to tell
    // which one failed.
    EXPECT_THROW(entry_from_json(broken), json::DecodeError) << required;
  }
  auto wrong = j;
  wrong["archived"] = nullptr;
  EXPECT_THROW(entry_from_json(wrong), json::DecodeError);
}

}  // namespace
}  // namespace velto::vault
