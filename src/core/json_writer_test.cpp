/*
 * Holds the direct writers to the library's own output, byte for byte: strings from a table, from
 * random bytes and from long plain runs, then whole values in compact form. The re-indenter is
 * checked the same way against the pretty dump of the parsed value. The library serves as the
 * reference, so the expected texts are not written out by hand.
 */
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/json.h"

namespace velto::json {
namespace {

// The replace handler turns ill-formed UTF-8 into U+FFFD instead of throwing, so broken input has
// an expected output too.
std::string library_compact(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string written(std::string_view s) {
  std::string out;
  append_quoted(out, s);
  return out;
}

// Going through unsigned char gives each byte its value from 0 to 255, so 0xFF prints as "ff ".
std::string hex(std::string_view s) {
  std::string out;
  for (unsigned char c : s) out += fmt::format("{:02x} ", c);
  return out;
}

TEST(JsonWriter, QuotedStringsMatchTheLibraryOnATableOfTrickyTexts) {
  // The ill-formed rows differ in how many bytes one U+FFFD stands for: E2 28 A1 becomes U+FFFD,
  // "(", U+FFFD, while E2 82 at the end of the string becomes a single one.
  const std::vector<std::string> cases = {
      "",
      "plain ascii / with slash",
      "quote \" backslash \\ both \\\"",
      std::string("\b\f\n\r\t", 5),
      std::string("\x00\x01\x1f\x7f", 4),
      "line\xE2\x80\xA8separator\xE2\x80\xA9paragraph",
      "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
      "\xEF\xBB\xBF" "bom",
      "\xFF",
      "\x80 lone continuation",
      "\xC0\xAF overlong slash",
      "\xE0\x80\xAF overlong three",
      "\xED\xA0\x80 surrogate",
      "\xF4\x90\x80\x80 beyond U+10FFFF",
      "\xF5\x80\x80\x80",
      "\xE2\x28\xA1 broken middle",
      "cut at the end \xE2\x82",
      "cut at the end \xF0\x9F\x98",
      "\xF0\x9F\x98\x80\xF0\x9F",
      "\xC3",
  };
  for (const auto& s : cases) EXPECT_EQ(written(s), library_compact(Json(s))) << hex(s);
}

TEST(JsonWriter, QuotedStringsMatchTheLibraryOnRandomBytes) {
  // Bytes chosen around every boundary of the UTF-8 table and of the escapes.
  const unsigned char alphabet[] = {0x00, 0x08, 0x0a, 0x1f, 0x20, 0x22, 0x2f, 0x41, 0x5c, 0x7f, 0x80,
                                    0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1,
                                    0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff};
  // The fixed seed makes a failing string come up again on the next run.
  std::mt19937 rng(12345);
  // Lengths of 8 to 10 reach the eight-byte test; shorter strings go byte by byte.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1), len(0, 10);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (std::size_t k = len(rng); k > 0; --k) s += static_cast<char>(alphabet[pick(rng)]);
    ASSERT_EQ(written(s), library_compact(Json(s))) << hex(s);
  }
}

TEST(JsonWriter, QuotedStringsCatchAnEscapeAtAnyPlaceOfALongPlainRun) {
  // Plain runs are skipped a word at a time: each byte that needs care, at every offset
  // of a run, next to the plain bytes closest to the limits.
  const std::string specials[] = {"\"", "\\", "\x1f", std::string(1, '\0'), "\x7f", "\xC3\xA9", "\xFF"};
  // '!' and '#' flank the quote and '[' and ']' the backslash. A borrow out of a quote's byte can
  // flag a '#' next to it as well, which must not change the output.
  for (const std::string& special : specials)
    for (char plain : {' ', '!', '#', '[', ']', '~'})
      for (std::size_t at = 0; at <= 17; ++at) {
        // Seventeen plain bytes are two words of eight and one over, so the insertion lands at
        // each place within a word and also after the last plain byte.
        std::string s(17, plain);
        s.insert(at, special);
        ASSERT_EQ(written(s), library_compact(Json(s))) << hex(s);
      }
}

TEST(JsonWriter, CompactValuesMatchTheLibrary) {
  // INT64_MIN and UINT64_MAX are the ends of the signed and unsigned branches. The floating-point
  // rows go through the library's dump inside append_compact, so they check only that hand-over.
  const std::vector<Json> cases = {
      nullptr,
      true,
      Json(INT64_MIN),
      Json(-1),
      Json(UINT64_MAX),
      Json(0u),
      1.5,
      -0.0,
      1e300,
      Json::array(),
      Json::object(),
      Json::parse(R"({"b":[1,{"x":null,"y":[]}],"a":{"c":{}},"s":"q\"/\\","f":2.25e-7})"),
      Json{{"k\n\xFF", {"v", false, 3}}},
  };
  for (const auto& v : cases) {
    std::string out;
    append_compact(out, v);
    EXPECT_EQ(out, library_compact(v)) << library_compact(v);
  }
}

TEST(JsonWriter, PrettyFromCompactMatchesDumpPretty) {
  // The rows with quoted brackets and backslashes test where a string ends: a quote after one
  // backslash belongs to the string, a quote after two closes it.
  const std::vector<std::string> docs = {
      "null",
      "42",
      R"("a string")",
      "[]",
      "{}",
      "[[]]",
      R"({"a":{}})",
      R"([{},[],{"x":[]}])",
      R"({"a":1,"b":[true,false,null],"c":{"d":{"e":[1,[2,[3]]]}}})",
      R"(["[", "]", "{", "}", ",", ":", "\"", "\\", "\\\"", "a\"b:c,d{e}f[g]"])",
      R"({"k[":"v]","\"{":"}\\","e":"\n\t\u0001"})",
      R"([-1,0,18446744073709551615,-9223372036854775808,1.5,2.5e-08])",
      R"({"snippet":"caf\u00e9 \u2028 done","list":["x"]})",
  };
  for (const auto& d : docs) {
    Json v = Json::parse(d);
    EXPECT_EQ(pretty_from_compact(dump_compact(v)), dump_pretty(v)) << d;
    // White space between tokens is dropped before re-indenting.
    EXPECT_EQ(pretty_from_compact(dump_pretty(v)), dump_pretty(v)) << d;
  }
  // White space also surrounds the whole text and sits inside the empty object, and `{ }` must
  // still come out as `{}`.
  EXPECT_EQ(pretty_from_compact(" { \"a\" : [ 1 , 2 ] , \"b\" : { } } "), dump_pretty(Json::parse(R"({"a":[1,2],"b":{}})")));
}

}  // namespace
}  // namespace velto::json
