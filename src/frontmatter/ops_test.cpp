/*
 * Covers the two halves of a frontmatter write: how values and keys are spelled as YAML, and how
 * the line editor places them in a note. Spelling is compared with literal text and, for quoted
 * texts, also parsed back, since quoting that looks right may still read differently. Edits are
 * compared as whole notes, so a stray change to neighbouring lines or line endings shows up.
 */
#include "frontmatter/ops.h"


#include <functional>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/yaml.h"
#include "testing/temp_home.h"
#include "testing/errors.h"

namespace velto::frontmatter {
namespace {
using testing::error_of;

// Builds the text kind of value; the tables write numbers, booleans, null and most lists directly
// in braces.
FrontmatterValue text(std::string s) { return {std::move(s)}; }

TEST(FrontmatterYaml, ValuesAndKeysAsWritten) {
  struct Case {
    FrontmatterValue value;
    const char* written;
  } cases[] = {
      {text("open"), "open"},
      {text("yes"), "yes"},
      {text("123"), "\"123\""},
      {text("1e5"), "\"1e5\""},
      {text("-Infinity"), "\"-Infinity\""},
      {text("a: b"), "\"a: b\""},
      {text("#tag"), "\"#tag\""},
      {text("[x]"), "\"[x]\""},
      {text("true"), "\"true\""},
      {text("say \"hi\""), "say \"hi\""},
      {text("\"hi\" there"), "\"\\\"hi\\\" there\""},
      {text("C:\\new"), "\"C:\\\\new\""},
      {text("back\\slash"), "back\\slash"},
      {text(""), ""},
      // Texts that a plain scalar would read back differently, or not at all.
      {text("- item"), "\"- item\""},
      {text("*ref"), "\"*ref\""},
      {text("&anchor"), "\"&anchor\""},
      {text("!tag"), "\"!tag\""},
      {text("%x"), "\"%x\""},
      {text("@me"), "\"@me\""},
      {text("`cmd`"), "\"`cmd`\""},
      {text("'q'"), "\"'q'\""},
      {text(" padded"), "\" padded\""},
      {text("trailing "), "\"trailing \""},
      {text("True"), "\"True\""},
      {text("~"), "\"~\""},
      {text("0x1F"), "\"0x1F\""},
      {text("bell\x07"), "\"bell\\x07\""},
      {text("a\nb"), "|\n  a\n  b"},
      {text("a\n\nb\n"), "|\n  a\n\n  b"},
      {{2.5}, "2.5"},
      {{7.0}, "7"},
      {{-0.0}, "0"},
      {{1e20}, "9223372036854775807"},
      {{0.0000001}, "0.0000001"},
      {{true}, "true"},
      {{nullptr}, "null"},
      {{std::vector<std::string>{}}, "[]"},
      {{std::vector<std::string>{"a", "b\"c"}}, "  - \"a\"\n  - \"b\\\"c\""},
  };
  // Whole doubles are written without a fraction, and 1e20, beyond the 64-bit range, comes out as
  // the largest signed 64-bit integer, 9223372036854775807. An empty list stays inline as [],
  // while a filled one becomes indented item lines.
  for (auto& c : cases) EXPECT_EQ(c.value.to_yaml_value(), c.written) << c.written;
  // A blank or an accented letter puts a key in quotes; ASCII letters, digits, "_" and "-" do not.
  EXPECT_EQ(format_yaml_key("due date"), "\"due date\"");
  EXPECT_EQ(format_yaml_key("_sidebar-label_2"), "_sidebar-label_2");
  EXPECT_EQ(format_yaml_key("été"), "\"été\"");
}

TEST(FrontmatterYaml, QuotedTextsReadBackUnchanged) {
  for (std::string s : {"C:\\new", "tab\there", "- item", " padded ", "'q'", "a: \"b\"", "True", "~", "x\x01y"}) {
    auto doc = yaml::parse("k: " + text(s).to_yaml_value() + "\n");
    // The next line dereferences the result, so a failed parse must end the test here.
    ASSERT_TRUE(doc) << s;
    EXPECT_EQ((*doc)["k"], s);
  }
}

// Each row runs the whole update. The table does not mark "Status" for canonical rewriting, so
// "status" is compared byte for byte and the line "Status: x" stays beside the new one. Removing
// the last field leaves a blank line between the markers, because no lines are left to join but
// the line ends around them are still written.
TEST(FrontmatterEdit, TextEdits) {
  struct Case {
    const char* before;
    const char* key;
    std::optional<FrontmatterValue> value;
    const char* after;
  } cases[] = {
      {"Body\n", "status", text("open"), "---\nstatus: open\n---\nBody\n"},
      {"Body\n", "status", std::nullopt, "Body\n"},
      {"---\n---\nBody", "title", text("X"), "---\ntitle: X\n---\nBody"},
      {"---\na: 1\nStatus: x\n---\n", "status", text("y"), "---\na: 1\nStatus: x\nstatus: y\n---\n"},
      {"---\nk: 1\nb: 2\nk: 3\n---\n", "k", text("v"), "---\nk: v\nb: 2\nk: v\n---\n"},
      // Aliases folded: every spelling goes, the canonical key is written last.
      {"---\nis_a: Note\ntitle: T\nIs A: Old\n---\nx", "type", text("Project"), "---\ntitle: T\ntype: Project\n---\nx"},
      {"---\nicon: star\nArchived: true\n---\n", "archived", std::nullopt, "---\nicon: star\n---\n"},
      {"---\n_icon: a\nicon: b\n---\n", "icon", std::nullopt, "---\n\n---\n"},
      {"---\nsidebar label: S\n---\n", "sidebar label", text("T"), "---\n_sidebar_label: T\n---\n"},
      // Old list items (indented) go with their key; items at the margin stay.
      {"---\ntags:\n  - x\n\t- y\n- z\nb: 1\n---\n", "tags", FrontmatterValue{std::vector<std::string>{"a", "b"}},
       "---\ntags:\n  - \"a\"\n  - \"b\"\n- z\nb: 1\n---\n"},
      // Only column-0 lines are keys: a nested "title" is part of its parent.
      {"---\nmeta:\n  title: inner\ntitle: outer\n---\n", "title", text("new"),
       "---\nmeta:\n  title: inner\ntitle: new\n---\n"},
      {"---\n\"due date\": 1\n---\n", "due date", text("2024"), "---\n\"due date\": \"2024\"\n---\n"},
      // CRLF kept around and between the lines; list items joined with "\n".
      {"---\r\na: 1\r\n---\r\nBody\r\n", "tags", FrontmatterValue{std::vector<std::string>{"x", "y"}},
       "---\r\na: 1\r\ntags:\r\n  - \"x\"\n  - \"y\"\r\n---\r\nBody\r\n"},
  };
  for (auto& c : cases) EXPECT_EQ(update_frontmatter_content(c.before, c.key, c.value), c.after) << c.before;
  EXPECT_EQ(error_of([] { update_frontmatter_content("---\nno end\n", "a", text("b")); }),
            "Malformed frontmatter: no closing ---");
  // Removal needs a closing marker too, even when nothing follows the opening one.
  EXPECT_EQ(error_of([] { update_frontmatter_content("---\n", "a", std::nullopt); }),
            "Malformed frontmatter: no closing ---");
}

}  // namespace
}  // namespace velto::frontmatter
