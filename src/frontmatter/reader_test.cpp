/*
 * Runs whole notes through the splitter and the extractor, then compares typed fields,
 * relationships and properties. Most cases give valid YAML; one gives a broken block to reach the
 * line reader. The last test pins down how the YAML parser types its scalars and what it refuses,
 * since the reader's results rest on that.
 */
#include "frontmatter/reader.h"

#include <gtest/gtest.h>

#include "core/yaml.h"

namespace velto::frontmatter {
namespace {
using json::Json;

ExtractedFrontmatter of(const std::string& text) {
  auto s = split_frontmatter(text);
  return extract_fm_and_rels(std::move(s.data), text);
}

// In byte order is_a comes before type both times, so the two results can differ only if the order
// of the lines is followed.
TEST(Frontmatter, AliasesFoldLastWrittenWins) {
  EXPECT_EQ(of("---\ntype: A\nis_a: B\n---\n").frontmatter.type, StringOrList{"B"});
  EXPECT_EQ(of("---\nis_a: B\ntype: A\n---\n").frontmatter.type, StringOrList{"A"});
}

// Each bad line has a kind its field refuses: "yes" is text to the YAML parser and visible takes
// only real booleans, while an unquoted [[Project]] is a nested list. The free keys after it must
// survive.
TEST(Frontmatter, AFieldOfTheWrongKindEmptiesTheTypedViewOnly) {
  for (const char* bad : {"Status: 3", "visible: yes", "_order: 1.5", "_archived: 1.5", "title: 2024", "title: [a]",
                          "type: [[Project]]"}) {
    auto ex = of(std::string("---\n") + bad + "\nowner: \"[[Jane]]\"\nbudget: 5\n---\n");
    EXPECT_TRUE(ex.frontmatter.empty()) << bad;
    EXPECT_EQ(ex.relationships["owner"], std::vector<std::string>{"[[Jane]]"}) << bad;
    EXPECT_EQ(ex.properties["budget"], 5) << bad;
  }
  EXPECT_EQ(of("---\ntype: \"[[Project]]\"\n---\n").frontmatter.type, StringOrList{"[[Project]]"});
}

// "Yes", "no" and "maybe" arrive as texts and are judged by lenient_bool; null leaves the field
// absent instead of false.
TEST(Frontmatter, LenientBooleans) {
  struct Case {
    const char* value;
    std::optional<bool> expect;
  } cases[] = {{"Yes", true}, {"TRUE", true}, {"\"1\"", true}, {"2", true}, {"no", false}, {"maybe", false},
               {"0", false}, {"null", std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(of(std::string("---\n_archived: ") + c.value + "\n---\n").frontmatter.archived, c.expect) << c.value;
}

TEST(Frontmatter, RelationshipsAndProperties) {
  auto ex = of(
      "---\nowner: [[Jane Doe]]\npair:\n  - \"[[a]]\"\n  - \"[[b]]\"\nmixed: see [[x]] and [[y]] here\n"
      "two: [p, q]\none: [solo]\n_private: \"[[hidden]]\"\nTitle: T\nnone:\nflag: true\n---\n");
  EXPECT_EQ(ex.relationships["owner"], std::vector<std::string>{"[[Jane Doe]]"});
  EXPECT_EQ(ex.relationships["pair"], (std::vector<std::string>{"[[a]]", "[[b]]"}));
  // The whole text is kept as one entry, not split into its two links.
  EXPECT_EQ(ex.relationships["mixed"], std::vector<std::string>{"see [[x]] and [[y]] here"});
  EXPECT_FALSE(ex.relationships.count("_private"));
  EXPECT_FALSE(ex.properties.contains("two"));
  EXPECT_FALSE(ex.relationships.count("two"));
  EXPECT_EQ(ex.properties["one"], "solo");
  EXPECT_FALSE(ex.properties.contains("Title"));
  EXPECT_EQ(ex.frontmatter.title, "T");
  EXPECT_TRUE(ex.properties["none"].is_null());
  EXPECT_EQ(ex.properties["flag"], true);
  EXPECT_TRUE(of("no frontmatter\n").properties.empty());
}

TEST(Frontmatter, FallbackLineReaderForYamlThatDoesNotParse) {
  // The unclosed "[x" on the last line makes the YAML parser refuse the block, so every key here
  // comes from the line reader.
  auto ex = of(
      "---\r\nlinks: [[one]], [[two]]\nlist:\n  - first\n  - 'no'\nmargin:\n- item\ncount: 007\nq: 'no'\nbad: [x\n---\n");
  EXPECT_EQ(ex.relationships["links"], std::vector<std::string>{"[[one]], [[two]]"});
  EXPECT_FALSE(ex.properties.contains("margin"));
  EXPECT_EQ(ex.properties["count"], 7);
  EXPECT_EQ(ex.properties["q"], false);
  EXPECT_EQ(parse_yaml_scalar("\"42\""), 42);
  // The line reader knows no null and no fractions, and the last number overflows 64 bits, so all
  // of these stay text.
  for (const char* t : {"null", "~", "on", "1.5", "+", "99999999999999999999"}) EXPECT_EQ(parse_yaml_scalar(t), t);
  EXPECT_FALSE(extract_raw_block("---\nnever closes\n"));
  EXPECT_FALSE(extract_raw_block("--- \nx: 1\n---\n"));
}

TEST(Yaml, CoreSchemaScalarsAndRefusals) {
  auto v = yaml::parse("a: 007\nb: 0x1f\nc: 1.5\nd: .inf\ne: ~\nf: yes\ng: True\nh: '3'\ni: !!str 4\nj: 2024-03-01\n");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"], 7);
  EXPECT_EQ((*v)["b"], 31);
  EXPECT_EQ((*v)["c"], 1.5);
  EXPECT_TRUE((*v)["d"].is_null());
  EXPECT_TRUE((*v)["e"].is_null());
  // Differs from parse_yaml_scalar, which turns "yes" into true.
  EXPECT_EQ((*v)["f"], "yes");
  EXPECT_EQ((*v)["g"], true);
  EXPECT_EQ((*v)["h"], "3");
  EXPECT_EQ((*v)["i"], "4");
  EXPECT_EQ((*v)["j"], "2024-03-01");
  // This nested shape is what collect_relationship_wikilinks turns back into a link.
  EXPECT_EQ(*yaml::parse("k: [[x]]"), Json::parse(R"({"k":[["x"]]})"));
  std::string err;
  // Refused in turn: a repeated key, an unclosed list and a second document.
  EXPECT_FALSE(yaml::parse("a: 1\na: 2\n", &err));
  EXPECT_FALSE(yaml::parse("a: [unclosed\n", &err));
  EXPECT_FALSE(yaml::parse("a: 1\n---\nb: 2\n", &err));
  // An alias bomb is refused, not expanded.
  std::string bomb = "a: &a [x,x,x,x,x,x,x,x,x,x]\n";
  // Each of the ten keys b to k repeats the one before ten times, so k would expand to 10^11
  // items.
  char prev = 'a';
  for (char c = 'b'; c <= 'k'; ++c, ++prev)
    bomb += std::string(1, c) + ": &" + c + " [*" + prev + ",*" + prev + ",*" + prev + ",*" + prev + ",*" + prev + ",*" +
            prev + ",*" + prev + ",*" + prev + ",*" + prev + ",*" + prev + "]\n";
  EXPECT_FALSE(yaml::parse(bomb, &err));
}

}  // namespace
}  // namespace velto::frontmatter
