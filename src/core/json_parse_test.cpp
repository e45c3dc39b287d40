#include "core/json_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace velto::json {

Json parse_keeping_repeats(std::string_view text, int max_depth);  // json_text.cpp: the library's reading

namespace {

using namespace std::string_literals;

// Equal documents of equal kinds all the way down (the library's == takes 1 and 1u, or
// 1 and 1.0, for the same value).
::testing::AssertionResult same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump() << " (kinds differ)";
  if (a.is_object()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      if (i.key() != j.key()) return ::testing::AssertionFailure() << "key " << i.key() << " vs " << j.key();
      if (auto r = same(*i, *j); !r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
    for (std::size_t i = 0; i < a.size(); ++i)
      if (auto r = same(a[i], b[i]); !r) return r;
    return ::testing::AssertionSuccess();
  }
  if (a.is_number_float() && std::signbit(a.get<double>()) != std::signbit(b.get<double>()))
    return ::testing::AssertionFailure() << "signs differ";
  if (a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
}

std::optional<Json> library(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

TEST(JsonDirect, ReadsWhatTheLibraryReadsAndBuildsTheSameDocument) {
  const char* texts[] = {
      R"({"b":1,"a":[true,false,null],"c":{}})",
      " \t\r\n[ ] \n",
      R"("plain")",
      R"(["\"\\\/\b\f\n\r\t", "\u0000x", "\u00e9\u20AC", "\ud83d\ude00", "a\u0041b"])",
      "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"]",
      "[0, -0, 7, -7, 1.5, -0.0, 1e2, 1E+2, 2.5e-3, 18446744073709551615, -9223372036854775808, 9.9e307]",
      R"({"nested":{"list":[{"k":"v","n":[1,[2,[3]]]}]},"after":"x"})",
      R"({"messages":[{"id":"m1","payload":{"method":"service/request","params":{"brief":"a\nb"}},"timestamp":5}]})",
  };
  for (const char* t : texts) {
    auto direct = detail::parse_direct(t, 128, false);
    ASSERT_TRUE(direct) << t;  // read here, not handed to the library
    auto expected = library(t);
    ASSERT_TRUE(expected) << t;
    EXPECT_TRUE(same(*direct, *expected)) << t;
  }
}

TEST(JsonDirect, LeavesTheRestToTheLibraryWhichGivesItsOwnAnswer) {
  // Read by the library only: the document comes out as it always did.
  struct Case {
    std::string text;
    const char* compact;
  };
  const Case accepted[] = {
      {"\xEF\xBB\xBF[1]", "[1]"},                            // byte-order mark
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},        // a repeat: last value, first place
      {"[18446744073709551616]", "[1.8446744073709552e+19]"},  // past 64 bits: a float
      {"[-9223372036854775809]", "[-9.223372036854776e+18]"},
      {"[1e-400]", "[0.0]"},
      {std::string(300, '[') + std::string(300, ']'), nullptr},  // deeper than the reader recurses
  };
  for (const auto& c : accepted) {
    EXPECT_FALSE(detail::parse_direct(c.text, 1000, false)) << c.text;
    Json j = parse(c.text, {.max_depth = 1000});
    if (c.compact) {
      EXPECT_EQ(j.dump(), c.compact) << c.text;
    }
  }
  // Faults keep the library's messages.
  const std::pair<const char*, const char*> refused[] = {
      {"{\"a\":tru}", "invalid literal"},
      {"[\"\xC3\x28\"]", "invalid string: ill-formed UTF-8 byte"},
      {"[\"\\ud800\"]", "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
      {"[01]", "unexpected number literal"},
      {"[1e400]", "number overflow"},
      {"[\"a\tb\"]", "control character U+0009 (HT) must be escaped"},
  };
  for (auto [text, message] : refused) {
    EXPECT_FALSE(detail::parse_direct(text, 128, false)) << text;
    try {
      parse(text);
      ADD_FAILURE() << text << " was read";
    } catch (const ParseError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

// Long plain runs are scanned several bytes at a time: a byte that needs a look of its
// own is caught at any place in such a run, read or refused as the library does.
TEST(JsonDirect, CatchesASpecialByteAtAnyPlaceOfALongString) {
  const std::string specials[] = {"\\n", "\\u00e9", "\xC3\xA9", "\xF0\x9F\x98\x80", "\"", "\x01", "\x1F", "\xFF",
                                  "\xC3", "\x7F"};
  for (const auto& special : specials) {
    for (std::size_t at = 0; at < 24; ++at) {
      std::string text = "[\"" + std::string(at, 'a') + special + std::string(24 - at, 'b') + "\"]";
      auto expected = library(text);
      std::optional<Json> got;
      try {
        got = parse(text);
      } catch (const ParseError&) {
      }
      ASSERT_EQ(got.has_value(), expected.has_value()) << text;
      if (got) {
        ASSERT_TRUE(same(*got, *expected)) << text;
      }
    }
  }
}

// Small edits of well-formed texts (a byte replaced, added or taken away): wherever the
// library reads one, `parse` gives its document; wherever it refuses, so does `parse`.
// The same holds with repeated keys kept.
TEST(JsonDirect, AgreesWithTheLibraryOnEditedTexts) {
  const std::string seeds[] = {
      R"({"id":"m1","payload":{"a":[1,-2,3.5e1,true,null],"s":"x\"\\\u00e9\ud83d\ude00"},"t":0})",
      "[\"caf\xC3\xA9\",\"\xE2\x82\xAC\",\"\xF0\x9F\x98\x80\",{\"k\":{},\"l\":[]},-0.5E-2,123456789012]",
  };
  const std::string alphabet = std::string("{}[]\":,\\/ \t\n-+.eE0123456789abfnrtuxlsDd") + "\x00\x1F\x7F\x80\xBF\xC0\xC3\xE2\xED\xF0\xF4\xF5\xFF"s;
  std::mt19937 rng(19);
  int read = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string t = seeds[round % 2];
    for (int edits = 1 + round % 3; edits > 0; --edits) {
      std::size_t at = rng() % (t.size() + 1);
      char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0: if (at < t.size()) t[at] = c; break;
        case 1: t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        default: if (at < t.size()) t.erase(at, 1); break;
      }
    }
    auto expected = library(t);
    std::optional<Json> got;
    try {
      got = parse(t);
    } catch (const ParseError&) {
    }
    ASSERT_EQ(got.has_value(), expected.has_value()) << t;
    if (got) {
      ++read;
      ASSERT_TRUE(same(*got, *expected)) << t;
    }
    std::optional<Json> kept, kept_expected;
    try {
      kept = parse(t, {.keep_repeated_keys = true});
    } catch (const ParseError&) {
    }
    try {
      kept_expected = parse_keeping_repeats(t, 128);
    } catch (const ParseError&) {
    }
    ASSERT_EQ(kept.has_value(), kept_expected.has_value()) << t;
    if (kept) {
      ASSERT_TRUE(same(*kept, *kept_expected)) << t;
    }
  }
  EXPECT_GT(read, 1000);  // the edits leave enough texts readable to compare documents
}

}  // namespace
}  // namespace velto::json
