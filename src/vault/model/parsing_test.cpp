/*
 * Pins the note parser's titles, snippets, word counts and links with literal inputs, reads whole
 * entries from temporary files, and round-trips an entry through JSON. The last test then compares
 * snippets and word counts with plain reference versions on handmade and generated notes. Those
 * references share `strip_frontmatter`, `without_h1_line` and, for snippets,
 * `strip_markdown_chars` with the parser, so a change of behaviour in these shows up in the
 * literal cases rather than in the comparison.
 */
#include "vault/model/parsing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "testing/temp_home.h"

namespace velto::vault {
namespace {
using namespace parsing;

TEST(NoteParsing, Titles) {
  EXPECT_EQ(derive_markdown_title_from_content("---\ntitle: FM\n---\n# Heading\n", "x.md"), "Heading");
  // "intro" is the first non-blank body line, so the later heading does not count and the
  // frontmatter title wins.
  EXPECT_EQ(derive_markdown_title_from_content("---\ntitle: FM\n---\nintro\n# Later\n", "x.md"), "FM");
  EXPECT_EQ(derive_markdown_title_from_content("text\n", "getting-started.md"), "Getting Started");
  // The upper-case extension stays in the title, whereas ".md" in the case before is dropped.
  EXPECT_EQ(extract_title(std::nullopt, "", "NOTES.MD"), "NOTES.MD");
  EXPECT_FALSE(extract_h1_title("## Sub\n# Late"));
  // A heading made of emphasis marks alone is empty once they are stripped, and so counts as no H1
  // at all.
  EXPECT_FALSE(extract_h1_title("# **__**"));
  EXPECT_FALSE(extract_h1_title("#NoSpace"));
  // Dashes at the ends give no empty words, an underscore does not split, and the capital is made
  // from a whole character: the two bytes of é become the two bytes of É.
  EXPECT_EQ(slug_to_title("--\xc3\xa9t\xc3\xa9-a_b c-"), "\xc3\x89t\xc3\xa9 A_b c");
  EXPECT_EQ(slug_to_title(""), "");
}

TEST(NoteParsing, Snippets) {
  std::string s160(160, 'x'), s161(161, 'x');
  EXPECT_EQ(extract_snippet(s160), s160);
  EXPECT_EQ(extract_snippet(s161), s160 + "...");
  // Byte 160 is the second byte of é, so the cut moves back to 159 and drops the whole character
  // instead of leaving half of it.
  std::string straddle = std::string(159, 'x') + "\xc3\xa9" + "yy";  // é over bytes 159-160
  EXPECT_EQ(extract_snippet(straddle), std::string(159, 'x') + "...");
  // With no ordinary text in the body, the snippet falls back to the text of the subheadings; the
  // H1 is already taken off.
  EXPECT_EQ(extract_snippet("# Title\n## One\n### Two\n"), "One Two");
  // A number is a list marker up to three digits, so "12. " goes and "1234. " stays as text.
  EXPECT_EQ(extract_snippet("- a\n* b\n+ c\n12. d\n1234. e\n"), "a b c d 1234. e");
  EXPECT_EQ(extract_snippet("See [the docs](http://x) and [[t|alias]] and [plain] x"), "See the docs and alias and [plain] x");
  // Fence and rule lines are dropped, but the code between the fences is kept.
  EXPECT_EQ(extract_snippet("```\ncode line\n```\n---\ntext"), "code line text");
}

TEST(NoteParsing, WordsAndLinks) {
  // After the frontmatter and the H1 the tokens are "-----", "-", "two", "words" and "|"; the
  // three made of marks alone do not count.
  EXPECT_EQ(count_body_words("---\na: 1\n---\n# T\n-----\n- \ntwo words |"), 2u);
  // The alias after "|" is cut off before duplicates are removed, so `[[a|x]]` and `[[a]]` are one
  // link. An empty target is skipped, and "a#sec" keeps its section and stays distinct from "a".
  EXPECT_EQ(extract_outgoing_links("[[b]] [[a|x]] [[a]] [[|empty]] [[a#sec]]"),
            (std::vector<std::string>{"a", "a#sec", "b"}));
  EXPECT_TRUE(extract_outgoing_links("[[]").empty());
}

TEST(NoteParsing, EntryFromAFile) {
  testing::TempDir d;
  testing::write_file(d / "n.md",
                      "---\ntype: Project\nbelongs_to: \"[[p]]\"\nBelongs to: \"[[q]]\"\nrelated_to: \"[[x]]\"\n---\n"
                      "# N\n[[inside]] body\n");
  // The file was written a moment ago, so its own date is the later one and the modified date can
  // only be bounded from below; created is exactly git's 100.
  auto e = parse_md_file(d / "n.md", GitDates{100, 200});
  // A plain type name becomes a link with a lower-case target, while a value that is already a
  // link, as in l.md below, keeps its spelling.
  EXPECT_EQ(e.relationships["Type"], std::vector<std::string>{"[[project]]"});
  // Both spellings of the key are present, and the field holds the link of the first.
  EXPECT_EQ(e.belongs_to, std::vector<std::string>{"[[p]]"});
  // The links in the frontmatter are not outgoing links; just the one in the body is.
  EXPECT_EQ(e.outgoing_links, std::vector<std::string>{"inside"});
  EXPECT_EQ(e.created_at, 100u);
  EXPECT_GE(*e.modified_at, 200u);
  testing::write_file(d / "t.md", "---\ntype: Type\n---\n");
  // A note whose type is "Type" gets no "Type" relationship.
  EXPECT_EQ(parse_md_file(d / "t.md").relationships.count("Type"), 0u);
  testing::write_file(d / "l.md", "---\ntype: \"[[Custom]]\"\n---\n");
  EXPECT_EQ(parse_md_file(d / "l.md").relationships["Type"], std::vector<std::string>{"[[Custom]]"});
  // The lone byte E9 opens a three-byte UTF-8 sequence that never comes, so the text is refused.
  testing::write_file(d / "bad.md", "caf\xe9");
  try {
    parse_md_file(d / "bad.md");
    FAIL();
  } catch (const CommandError& err) {
    // Just the prefix is compared, because the reason after it is the reader's own wording.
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
  // Unset members are written too, as null or empty, so adding or removing a member of the JSON
  // form changes this count.
  EXPECT_EQ(j.size(), 32u);
  EXPECT_TRUE(j["isA"].is_null());
  EXPECT_TRUE(j["visible"].is_null());
  EXPECT_EQ(j["properties"], json::Json::object());
  EXPECT_EQ(entry_from_json(j), img);
  auto minimal = j;
  // These members may be missing and then take defaults: `file_kind` reads back as "markdown"
  // although the source entry said "binary". The unknown member "extra" is ignored.
  for (const char* k : {"fileKind", "outgoingLinks", "properties", "listPropertiesDisplay", "icon"}) minimal.erase(k);
  minimal["extra"] = 1;
  auto back = entry_from_json(minimal);
  EXPECT_EQ(back.file_kind, "markdown");
  EXPECT_FALSE(back.icon);
  for (const char* required : {"wordCount", "path", "hasH1"}) {
    auto broken = j;
    broken.erase(required);
    EXPECT_THROW(entry_from_json(broken), json::DecodeError) << required;
  }
  auto wrong = j;
  // A null is refused here, although the null `isA` and `visible` were read back without error
  // above.
  wrong["archived"] = nullptr;
  EXPECT_THROW(entry_from_json(wrong), json::DecodeError);
}

// The snippet and the word count read straight from their rules, without the shortcuts the
// parser takes (it strips only the beginning of a long text and counts words in place).
std::vector<std::string> body_lines(std::string_view body) {
  std::vector<std::string> out;
  // Removes one "\r" per line, so that CRLF notes give the same lines as LF notes.
  for (auto& l : text::split(body, '\n')) out.push_back(!l.empty() && l.back() == '\r' ? l.substr(0, l.size() - 1) : l);
  return out;
}
std::string reference_snippet(std::string_view note) {
  auto body = strip_frontmatter(note);
  if (auto rest = without_h1_line(body)) body = *rest;
  std::vector<std::string> parts;
  for (const auto& line : body_lines(body)) {
    auto t = text::trim(line);
    if (t.empty() || t[0] == '#' || (t.size() >= 3 && (t.rfind("```", 0) == 0 || t.rfind("---", 0) == 0))) continue;
    // Only the start is trimmed: white space at the end of a line stays in the part and goes
    // through `strip_markdown_chars` after the join.
    auto item = text::trim_start(line);
    if (item.size() >= 2 && (item.rfind("- ", 0) == 0 || item.rfind("* ", 0) == 0 || item.rfind("+ ", 0) == 0)) {
      item = item.substr(2);
    } else if (auto dot = item.find(". "); dot != std::string::npos && dot < 4 &&
               item.find_first_not_of("0123456789") >= dot) {
      // Reached when nothing but digits, at most three, stands before the first ". ". In "12. d"
      // the dot and the first non-digit are both at 2; in "1234. e" the dot is at 4, so the number
      // stays.
      item = item.substr(dot + 2);
    }
    parts.push_back(item);
  }
  auto join = [](const std::vector<std::string>& v) {
    std::string j;
    // The space depends on what is already joined, so empty parts at the front add nothing, while
    // a later empty part, such as a bare "- ", still adds a space.
    for (const auto& p : v) j += (j.empty() ? "" : " ") + p;
    return j;
  };
  auto snippet = text::trim(strip_markdown_chars(join(parts)));
  // Tested after stripping, so a body of nothing but marks also falls back to its subheadings.
  if (snippet.empty()) {
    parts.clear();
    for (const auto& line : body_lines(body)) {
      auto t = text::trim(line);
      auto hashes = t.find_first_not_of('#');
      // Skips lines that do not start with "#", lines of "#" alone, and those like "#tag" with no
      // space after the marks.
      if (hashes == 0 || hashes == std::string::npos || t[hashes] != ' ') continue;
      auto rest = text::trim(t.substr(hashes + 1));
      if (!rest.empty()) parts.push_back(rest);
    }
    snippet = text::trim(strip_markdown_chars(join(parts)));
  }
  if (snippet.size() <= 160) return snippet;
  // The text is longer than 160 bytes here, so the byte at 160 exists. Bytes of the form 10xxxxxx
  // continue a character, so stepping back over them ends the cut on a character boundary.
  std::size_t cut = 160;
  while (cut > 0 && (static_cast<unsigned char>(snippet[cut]) & 0xC0) == 0x80) --cut;
  return snippet.substr(0, cut) + "...";
}
std::uint32_t reference_words(std::string_view note) {
  auto body = strip_frontmatter(note);
  if (auto rest = without_h1_line(body)) body = *rest;
  std::uint32_t n = 0;
  // A token counts when at least one of its characters is not a mark: "**bold**" does, "---" does
  // not.
  for (auto w : text::split_whitespace(body))
    if (w.find_first_not_of("#*->_`~|") != std::string_view::npos) ++n;
  return n;
}

TEST(NoteParsing, SnippetAndWordCountMatchTheirRulesOnGeneratedNotes) {
  // The pieces mix multi-byte white space, unclosed brackets and line starts that look like list
  // items, fences or headings, so that random joins produce the cases where shortcuts could differ
  // from the rules.
  const std::vector<std::string> pieces = {
      "word", "two words", " ", "   ", "\t", "\n", "\r\n", "\n\n", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\xA8",
      "\xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9", "*", "**bold**", "_", "`code`", "~", "[[", "]]", "[[Note]]",
      "[[a|alias]]", "[", "]", "(", ")", "[label](http://x)", "[x] y", "# ", "## Head", "\n# H1\n", "\n- ",
      "\n* ", "\n12. ", "\n1234. ", "\n```\n", "\n---\n", "|", ">", "-", "#"};
  // The fixed seed, with plain remainders instead of library distributions, yields the same notes
  // on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  std::vector<std::string> notes = {"", "---\ntitle: x\n---\n", "# Only\n"};
  // Long texts: past the part the parser strips first, white space runs across it, a link
  // left open over it, and characters straddling byte 160 and the strip limit.
  notes.push_back(std::string(158, 'a') + "\xE3\x80\x80\xF0\x9F\x98\x80 tail");
  notes.push_back(std::string(2000, ' ') + std::string(200, 'b'));
  notes.push_back("x" + std::string(1100, ' ') + "\n" + std::string(1000, ' ') + "y");
  notes.push_back("intro [[" + std::string(3000, 'c') + " never closed");
  notes.push_back("intro [" + std::string(3000, 'c') + "](" + std::string(500, 'u'));
  // The first é lies over bytes 1023 and 1024.
  notes.push_back(std::string(1023, 'd') + "\xC3\xA9\xC3\xA9" + std::string(10, '*') + std::string(300, ' '));
  std::string spaces;  // the strip limit falls inside one of these
  for (int i = 0; i < 400; ++i) spaces += "\xE3\x80\x80";
  notes.push_back(std::string(101, 'a') + spaces);
  // One more leading byte than the note before shifts the three-byte spaces, so a fixed limit cuts
  // them at another offset.
  notes.push_back(std::string(102, 'a') + spaces);
  std::string many;
  for (int i = 0; i < 400; ++i) many += "\xE3\x80\x80*_";
  // 2000 bytes of wide spaces and marks stand before the single letter, so the visible text starts
  // far into the note.
  notes.push_back(many + "z");
  for (int n = 0; n < 1500; ++n) {
    std::string note = rng() % 3 == 0 ? "---\ntype: T\n---\n" : "";
    if (rng() % 3 == 0) note += "# Title\n";
    // One note in ten may have up to 399 pieces, the others up to 39, which mixes long texts with
    // many short ones.
    int count = static_cast<int>(rng() % (n % 10 == 0 ? 400 : 40));
    for (int k = 0; k < count; ++k) note += pieces[rng() % pieces.size()];
    notes.push_back(note);
  }
  for (const auto& note : notes) {
    EXPECT_EQ(extract_snippet(note), reference_snippet(note)) << note;
    EXPECT_EQ(count_body_words(note), reference_words(note)) << note;
  }
}

}  // namespace
}  // namespace velto::vault
