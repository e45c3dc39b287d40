#include "core/yaml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace velto::yaml {
namespace {
using json::Json;

TEST(Yaml, ReadsCoreSchemaAndRefusesAmbiguousDocuments) {
  auto v = parse("a: yes\nb: true\nc: 0x1f\nd: ~\ne: '1'\nf: [x, 2.5]\n");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"], "yes");
  EXPECT_EQ((*v)["b"], true);
  EXPECT_EQ((*v)["c"], 31);
  EXPECT_TRUE((*v)["d"].is_null());
  EXPECT_EQ((*v)["e"], "1");
  EXPECT_EQ((*v)["f"][1], 2.5);

  for (const char* bad : {"a: 1\na: 2\n", "a: 1\n---\nb: 2\n", "a: [1\n"}) {
    std::string error;
    EXPECT_FALSE(parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(Yaml, EmittedDocumentsReadBackAsTheSameValue) {
  // Texts that would read back as something else must be quoted; the rest stay plain.
  Json doc = Json::object();
  doc["plain"] = "hello world";
  doc["looks_bool"] = "true";
  doc["looks_null"] = "null";
  doc["looks_int"] = "012";
  doc["dash"] = "- item";
  doc["colon"] = "a: b";
  doc["hash"] = "x #y";
  doc["quote"] = "it's";
  doc["backslash"] = "C:\\new";
  doc["spaces"] = "  padded ";
  doc["lines"] = "one\ntwo\n";
  doc["empty"] = "";
  doc["n"] = 42;
  doc["f"] = 1.0;
  doc["b"] = false;
  doc["z"] = nullptr;
  doc["list"] = Json::array({"a", 1});
  doc["none"] = Json::array();
  doc["obj"] = Json::object();
  std::string text = emit(doc);
  std::string error;
  auto back = parse(text, &error);
  ASSERT_TRUE(back) << error << "\n" << text;
  EXPECT_EQ(*back, doc) << text;
  EXPECT_NE(text.find("plain: hello world\n"), std::string::npos) << text;
  EXPECT_NE(text.find("none: []\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("---"), std::string::npos) << text;
}

// The fast reader must give exactly libyaml's value for every document it takes, and give
// up on the rest. Each input is checked both ways; `taken` lists documents of the everyday
// frontmatter shape that it must take (or it would not spare anything).
void expect_same_as_libyaml(const std::string& doc, bool must_take = false) {
  Json fast;
  bool taken = parse_simple(doc, fast);
  std::string error;
  auto reference = parse_with_libyaml(doc, &error);
  if (must_take) {
    EXPECT_TRUE(taken) << doc;
  }
  if (!taken) return;
  ASSERT_TRUE(reference) << "fast reader took a document libyaml refuses (" << error << "):\n" << doc;
  EXPECT_EQ(fast, *reference) << doc;
  EXPECT_EQ(fast.dump(), reference->dump()) << doc;  // member order too
}

TEST(YamlSimple, TakesEverydayFrontmatterWithLibyamlsValues) {
  const char* taken[] = {
      "type: Project\nStatus: Active",
      "title: \"Quoted: with # and 'single'\"\naliases: [N1, 'two', \"three\"]",
      "belongs_to: \"[[note-1]]\"\nrelated_to:\n  - \"[[note-2]]\"\n  - \"[[note-3]]\"\nowner: [[note-4]]",
      "owner: [[a|b]]\nlinks: [[x], [y, z]]\nempty: []\nspaced: [ ]\nnested: [[[deep]]]",
      "tags:\n- a\n- b\nnext: 1",
      "n: 42\nneg: -7\nhex: 0x1F\noct: 0o17\nf: 2.5\ne: 1e3\ninf: .inf\nnan: .nan\nbig: 99999999999999999999",
      "a: true\nb: False\nc: yes\nd: no\ne: ~\nf: null\ng: NULL\nh: on",
      "key:\nother: x",
      "'single key': 1\n\"double key\": 2\nplain key with spaces: 3",
      "url: https://example.com/a#b\ntime: 10:30\nlang: C#\nbrackets: a [b] c]\ncomma: a, b",
      "q: 'it''s'\nempty1: ''\nempty2: \"\"\ninner: '  padded  '",
      "date: 2024-01-05\ndash: -x\ndashes: ---\ndots: ...",
      "nbsp: a\u00a0\nideo: \u3000b\u3000\nemoji: \U0001F600 ok\naccent: \u00e9t\u00e9",
      "crlf: 1\r\nlist:\r\n  - a\r\n  - 'b'\r\nlast: x",
      "# a comment\nk: v\n\n  # indented comment\nl:\n  # between\n  - 1\n\n  - 2",
      "true: 1\n1: a\n1.5: b\n~: c\n0x10: d",
      "x: [1, -2, 3.5, true, ~, 'q', \"d\"]",
      "k:    many spaces   \nl:\n    - deep indent",
  };
  for (const char* doc : taken) expect_same_as_libyaml(doc, true);
}

TEST(YamlSimple, GivesUpWhereItCouldDiffer) {
  // Each of these is either read differently by libyaml's rules or refused by it; the fast
  // reader must leave them all to libyaml.
  const char* left[] = {
      "a: 1\na: 2",                       // duplicate key
      "a: 1\n\"a\": 2",                   // duplicate after unquoting
      "a: x # comment",                   // comment after a value
      "a: #x",                            // comment as the whole value: null
      "a:\tb",                            // tab
      "a: \"esc\\n\"",                    // escape
      "a: |\n  block",                    // literal block
      "a: >\n  folded",                   // folded block
      "a: &x 1\nb: *x",                   // anchor and alias
      "a: !tag v",                        // tag
      "a: {b: 1}",                        // flow mapping
      "a:\n  b: 1",                       // nested mapping
      "a: one\n  two",                    // multi-line plain scalar
      "a: 'one\n  two'",                  // multi-line quoted scalar
      "a:\n  - x\n    - y",               // items at two indents
      "a:\n  - x\n- y",                   // items at two indents
      "a: v\n  - x",                      // item after a value
      "- a\n- b",                         // top-level sequence
      "plain text",                       // top-level scalar
      "a: [x, ]",                         // trailing comma
      "a: [x,,y]",                        // empty entry
      "a: [x: y]",                        // mapping inside a flow sequence
      "a: [x #y]",                        // comment inside a flow sequence
      "a: [x] y",                         // text after a flow sequence
      "a: [x",                            // unclosed
      "a: b: c",                          // mapping value in a plain scalar
      "a: b:",                            // ditto at the end
      "a:b",                              // no space after the colon
      "a : b",                            // space before the colon
      "a: - b",                           // sequence entry in a value
      "a: -",                             // ditto
      "-\n",                              // empty item
      "a:\n  -",                          // empty item under a key
      "a: @x",                            // reserved indicator
      "a: `x`",                           // reserved indicator
      "a: %x",                            // directive indicator
      "a: ?x",                            // complex key indicator
      "a: ]x",                            // flow indicator
      "\xEF\xBB\xBF" "a: 1",                 // byte-order mark
      "a: x\xC2\x85y",                    // NEL (a line break to libyaml)
      "a: x\xE2\x80\xA8y",                // line separator
      "a: x\ry",                          // lone carriage return
      "a: \x01",                          // control character
      "--- a",                            // document marker
      "...: x",                           // document end marker
      "%YAML 1.1",                        // directive
      "? a\n: b",                         // explicit key
      "[a, b]: c",                        // flow key
  };
  for (const char* doc : left) {
    Json out;
    EXPECT_FALSE(parse_simple(doc, out)) << doc;
    // Whatever libyaml answers, `parse` answers the same.
    std::string e1, e2;
    auto a = parse(doc, &e1);
    auto b = parse_with_libyaml(doc, &e2);
    ASSERT_EQ(a.has_value(), b.has_value()) << doc;
    if (a) {
      EXPECT_EQ(a->dump(), b->dump()) << doc;
    }
  }
}

TEST(YamlSimple, GeneratedDocumentsMatchLibyaml) {
  // Lines built from pieces chosen to hit the edges of the fast reader's rules.
  const std::vector<std::string> keys = {
      "title", "type", "Status", "a b", "Belongs to", "_order", "x-y", "k.v", "a&b", "a*b", "a|b", "a!b",
      "'q k'", "\"dq k\"", "'it''s'", "true", "1", "null", "~", "1e3", "0x1f", "\u00e9t\u00e9", "\u00a0k",
      "k\u00a0", "-k", ".k", "#k", "k#", "[k]", "k,", "?k", "k ", " k", "\U0001F600"};
  const std::vector<std::string> scalars = {
      "word", "two words", "Mixed Case", "42", "-7", "+3", "007", "0o17", "0x1F", "1.5", "-2.5e3", "1e3", ".5", "5.",
      ".inf", "-.Inf", ".nan", "~", "null", "Null", "yes", "no", "True", "FALSE", "on", "", "''", "\"\"",
      "'single'", "'it''s'", "\"double\"", "\"with 'q'\"", "'with \"d\"'", "\"a\\nb\"", "'a' b", "\"a\"b",
      "[[Note]]", "[[a|b]]", "\"[[Note]]\"", "[a, b]", "[a,b]", "[ ]", "[]", "[a, ]", "[a,,b]", "[[a], b]",
      "[a: b]", "[a #b]", "[a] b", "[-1, -a]", "[- a]", "[a b, 'c d']", "[\"x\", 'y']", "[a", "a]", "]a",
      "a, b", "a [b] c", "{a: 1}", "a: b", "a:", "10:30", "https://x.y/z#f", "C#", "a #b", "#b", "a#b", "-",
      "- a", "-a", "--", "---", "...", "?", "?a", ":a", "a?", "@a", "`a`", "%a", "!a", "&a", "*a", "|", ">",
      "a\u00a0", "\u00a0a", "\u3000", "x\u3000", "\U0001F600", "\u00e9", "a\tb", "a\u2028b", "a\xC2\x85" "b",
      "\xEF\xBB\xBF" "a", "a  b", "trailing  "};
  std::mt19937 rng(7);
  auto pick = [&](const std::vector<std::string>& v) -> const std::string& { return v[rng() % v.size()]; };
  int taken = 0, total = 4000;
  for (int n = 0; n < total; ++n) {
    std::string doc;
    const char* eol = rng() % 8 == 0 ? "\r\n" : "\n";
    int lines = 1 + static_cast<int>(rng() % 6);
    for (int l = 0; l < lines; ++l) {
      switch (rng() % 10) {
        case 0: {  // a key with block items
          doc += pick(keys) + ":" + eol;
          std::string indent(rng() % 3 == 0 ? 0 : 2 * (rng() % 3), ' ');
          int items = 1 + static_cast<int>(rng() % 3);
          for (int i = 0; i < items; ++i) doc += (rng() % 12 == 0 ? std::string(" ") : indent) + "- " + pick(scalars) + eol;
          break;
        }
        case 1:
          doc += rng() % 2 ? std::string("# note") + eol : std::string(eol);
          break;
        case 2:
          doc += pick(keys) + ":" + std::string(rng() % 3, ' ') + eol;
          break;
        default:
          doc += pick(keys) + ":" + std::string(1 + rng() % 2, ' ') + pick(scalars) + std::string(rng() % 4 == 0, ' ') + eol;
      }
    }
    // The splitter hands over the block trimmed.
    while (!doc.empty() && (doc.back() == '\n' || doc.back() == '\r' || doc.back() == ' ')) doc.pop_back();
    Json fast;
    if (parse_simple(doc, fast)) ++taken;
    expect_same_as_libyaml(doc);
  }
  EXPECT_GT(taken, total / 10);  // the corpus exercises the fast reader, not only its refusals
}

}  // namespace
}  // namespace velto::yaml
