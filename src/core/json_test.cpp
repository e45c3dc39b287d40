/*
 * Fixes the behaviour callers see from the JSON helpers: which texts parse refuses, how the
 * writers order and lay out members, and how RecordReader maps an object or a positional array
 * onto named fields. The record tests run tables of inputs through parse and then a new reader.
 * Many checks compare the whole error text, so rewording a message breaks them even when the same
 * inputs are still refused.
 */
#include "core/json.h"

#include <gtest/gtest.h>

namespace velto::json {
namespace {

TEST(Json, StrictParseRefusesDuplicateKeysAtAnyDepth) {
  // `a` appears in both the outer and the inner object, which is no repeat: keys clash only within
  // one object.
  EXPECT_NO_THROW(parse(R"({"a":1,"b":{"a":2}})", {.reject_duplicate_keys = true}));
  try {
    parse(R"({"a":1,"b":{"c":1,"c":2}})", {.reject_duplicate_keys = true});
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "duplicate field `c`");
  }
  // Without the switch the last value wins.
  EXPECT_EQ(parse(R"({"c":1,"c":2})")["c"], 2);
}

TEST(Json, DepthLimitAndTrailingContent) {
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // With no options given, the limit is 128 open containers: the 128th bracket is still read and
  // the 129th is refused.
  EXPECT_NO_THROW(parse(nested(128)));
  EXPECT_THROW(parse(nested(129)), ParseError);
  EXPECT_NO_THROW(parse("{}\n\r\t "));
  EXPECT_THROW(parse("{} x"), ParseError);
  EXPECT_THROW(parse(""), ParseError);
  try {
    parse("{\n  \"a\": tru\n}");
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
}

TEST(Json, WritersKeepOrderAndEndWithoutNewline) {
  Json j = Json::object();
  j["b"] = 1;
  j["a"] = Json::array({1, 2});
  EXPECT_EQ(dump_pretty(j), "{\n  \"b\": 1,\n  \"a\": [\n    1,\n    2\n  ]\n}");
  // `b` was inserted first and stays first in `j`; the order changes only in what sorted()
  // returns.
  EXPECT_EQ(dump_compact(sorted(j)), R"({"a":[1,2],"b":1})");
  // Sorting has to reach objects held by other objects and by arrays, not just the top level.
  Json nested = parse(R"({"z":{"y":1,"x":2},"m":[{"d":1,"c":2}]})");
  EXPECT_EQ(dump_compact(sorted(nested)), R"({"m":[{"c":2,"d":1}],"z":{"x":2,"y":1}})");
}

TEST(Json, RecordReaderAcceptsObjectOrPositionalArray) {
  auto read = [](const Json& v) {
    RecordReader r(v, "Pair", {"name", "count"});
    // Both reads are arguments of one call, and C++ leaves their order open, so an input should
    // hold a single fault for its message to be certain.
    return std::make_pair(r.req_string("name"), r.opt_u32("count"));
  };
  EXPECT_EQ(read(parse(R"({"name":"x","extra":true})")), std::make_pair(std::string("x"), std::optional<std::uint32_t>()));
  EXPECT_EQ(read(parse(R"(["x", 3])")).second, 3u);

  struct Case {
    const char* input;
    const char* message;
  };
  // The reader is given no array mode here, so `["x"]` is refused even though `count` may be
  // absent from an object. 4294967296 is 2^32, one past the largest u32: a whole number out of
  // range is an invalid value, while 1.5 is an invalid type.
  const Case cases[] = {
      {R"({"count":1})", "missing field `name`"},
      {R"(["x"])", "invalid length 1, expected struct Pair with 2 elements"},
      {R"(["x",1,2])", "invalid length 3, expected struct Pair with 2 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct Pair"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"x","count":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"name":"x","count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"name":"x","count":1.5})", "invalid type: floating point `1.5`, expected u32"},
  };
  for (const auto& c : cases) {
    try {
      read(parse(c.input));
      ADD_FAILURE() << c.input;
    } catch (const DecodeError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.input;
    }
  }
}

// Optional but checked when present: absent gives the default, null and other kinds fail
// as a required field of that type would.
TEST(Json, RecordReaderOptionalFieldsAreCheckedWhenPresent) {
  struct Case {
    const char* input;
    const char* result;  // the text read, or the error
  };
  const Case cases[] = {
      {R"({})", ""},
      {R"({"bio":"hi"})", "hi"},
      {R"(["hi"])", "hi"},
      {R"({"bio":null})", "invalid type: null, expected a string"},
      {R"([null])", "invalid type: null, expected a string"},
      {R"({"bio":5})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    const Json v = parse(c.input);
    RecordReader r(v, "Profile", {"bio"});
    try {
      // An input that should fail but is read would have its text compared with the expected error
      // and so fail here, which is why no separate failure call is needed.
      EXPECT_EQ(r.string_or_empty("bio"), c.result) << c.input;
    } catch (const DecodeError& e) {
      EXPECT_STREQ(e.what(), c.result) << c.input;
    }
  }
  // `tags` is present but null and `more` is absent: only the absent one may give an empty list.
  const Json tags = parse(R"({"tags":null})");
  RecordReader lists(tags, "Tags", {"tags", "more"});
  EXPECT_TRUE(lists.strings_or_empty("more").empty());
  EXPECT_THROW(lists.strings_or_empty("tags"), DecodeError);
}

// Alternative spellings and arrays that leave out trailing fields.
TEST(Json, RecordReaderSpellingsAndShortArrays) {
  struct Case {
    const char* input;
    const char* result;  // "name/due" as read, or the error
  };
  const Case cases[] = {
      {R"({"name":"x","dueDate":"d"})", "x/d"},
      {R"({"name":"x","due_date":"d"})", "x/d"},
      {R"({"name":"x"})", "x/"},
      {R"(["x"])", "x/"},
      {R"(["x","d"])", "x/d"},
      {R"({"name":"x","dueDate":"d","due_date":"e"})", "duplicate field `dueDate`"},
      {R"({"name":"x","dueDate":null,"due_date":"e"})", "duplicate field `dueDate`"},
      {R"([])", "missing field `name`"},
      {R"(["x","d",1])", "invalid length 3, expected struct Task with 2 elements"},
  };
  for (const auto& c : cases) {
    const Json v = parse(c.input);
    try {
      // Built inside the try because a wrong array length already throws from the constructor.
      // Fields are then asked for by their main spelling, even where the input used `due_date`.
      RecordReader r(v, "Task", {{"name"}, {"dueDate", "due_date"}}, RecordReader::Arrays::MayEndShort);
      EXPECT_EQ(r.req_string("name") + "/" + r.string_or_empty("dueDate"), c.result) << c.input;
    } catch (const DecodeError& e) {
      EXPECT_STREQ(e.what(), c.result) << c.input;
    }
  }
  // Exact arrays stay exact with spellings too.
  EXPECT_THROW(RecordReader(parse(R"(["x"])"), "Task", {{"name"}, {"dueDate", "due_date"}},
                            RecordReader::Arrays::Exact),
               DecodeError);
}

}  // namespace
}  // namespace velto::json
