/*
 * Checks that a repeated key survives parsing as a separate member, and that syntax, depth and
 * reader failures end in a message carrying a line and column. The position cases go through one
 * helper, which runs a reader over a text and hands back the exception's message, or an empty
 * string when nothing was thrown.
 */
#include <gtest/gtest.h>

#include "core/json.h"

namespace velto::json {
namespace {

std::string message_of(std::string_view text, const std::function<void(const Json&)>& reader, int depth = 128) {
  try {
    read_text(text, [&](const Json& v) { reader(v); return 0; }, depth);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(JsonKeepRepeats, EveryMemberKeptInOrder) {
  Json v = parse(R"({"a": 1, "b": {"x": [1, 2]}, "a": 2, "": null})", {.keep_repeated_keys = true});
  ASSERT_EQ(v.size(), 4u);
  auto it = v.begin();
  EXPECT_EQ(it.key(), "a");
  EXPECT_EQ(*it, 1);
  EXPECT_EQ((++it).key(), "b");
  EXPECT_EQ((++it).key(), "a");
  EXPECT_EQ(*it, 2);
  EXPECT_EQ(v["b"]["x"], Json::array({1, 2}));
  // The lenient parse keeps the last, the strict one refuses.
  EXPECT_EQ(parse(R"({"a": 1, "a": 2})")["a"], 2);
  EXPECT_THROW(parse(R"({"a": 1, "a": 2})", {.reject_duplicate_keys = true}), ParseError);
}

TEST(JsonKeepRepeats, MalformedTextAndDepthArePlaced) {
  EXPECT_EQ(message_of("{\n  \"a\": [1,]\n}", [](const Json&) {}).substr(0, 11), "parse error");
  EXPECT_NE(message_of("{\n  \"a\": [1,]\n}", [](const Json&) {}).find(" at line 2 column "), std::string::npos);
  EXPECT_NE(message_of("[] x", [](const Json&) {}).find(" at line 1 column "), std::string::npos);
  // With the default depth argument of 128, 127 open brackets pass and the 128th is refused, so
  // the message counts 127 levels and points at column 128.
  std::string deep(127, '['), deeper(128, '[');
  EXPECT_EQ(message_of(deep + std::string(127, ']'), [](const Json&) {}), "");
  EXPECT_EQ(message_of(deeper + std::string(128, ']'), [](const Json&) {}),
            "recursion limit exceeded (127 levels) at line 1 column 128");
}

TEST(JsonReadText, ReaderErrorsCarryTheirPosition) {
  const std::string text = "{\n  \"a\": {\"b\": [\"x\", 5]}\n}";
  auto second_item = [](const Json& v) { as_string(v["a"]["b"][1]); };
  EXPECT_EQ(message_of(text, second_item), "invalid type: integer `5`, expected a string at line 2 column 20");
  // Not tied to a value: the end of the text.
  auto plain = [](const Json&) { throw DecodeError("missing field `q`"); };
  EXPECT_EQ(message_of(text, plain), "missing field `q` at line 3 column 2");
}

}  // namespace
}  // namespace velto::json
