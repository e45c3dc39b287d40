/*
 * Holds the two quick cache readers to the answers of the general path, `cache_from_json` over
 * `json::parse`. `general` turns a refusal of that path into an empty optional, `same` compares
 * two caches by value and by dumped JSON, and `agrees` joins them into one check: no answer, or
 * the same answer. Texts come from three sources: the writer `cache_bytes` over built entries,
 * hand-written JSON put together by `entry_with` and `record_of`, and damaged copies of a written
 * text. The last test goes through `scan_vault_cached` with a real repository and a cache file on
 * disk.
 */
#include "vault/index/cache_reader.h"

#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/json.h"
#include "testing/entries.h"
#include "testing/temp_home.h"
#include "testing/vault_fixture.h"
#include "vault/index/cache.h"

namespace velto::vault::cache {
namespace {
using json::Json;

// Runs while the program's globals are being initialized, so `SHELL` is set before a test body
// starts. The 1 makes `setenv` replace an inherited value, and the comma expression drops its
// result and gives true.
const bool kFastLoginShell = (::setenv("SHELL", "/bin/sh", 1), true);

// What the general path gives: the cache, or nothing when it refuses the text.
std::optional<VaultCache> general(std::string_view text) {
  try {
    return cache_from_json(json::parse(text, {.reject_duplicate_keys = true}));
  } catch (const std::exception&) {
    // A syntax error, a repeated key and a wrong type all end here alike, so the tests compare
    // whether a text is refused and not which message it gets.
    return std::nullopt;
  }
}

// Equal, including how each number in `properties` is typed (unsigned, signed, double).
::testing::AssertionResult same(const VaultCache& a, const VaultCache& b) {
  // The header goes first and the entry counts next, because the loop below indexes both lists by
  // the size of `a`.
  if (a.version != b.version || a.vault_path != b.vault_path || a.commit_hash != b.commit_hash)
    return ::testing::AssertionFailure() << "header differs: " << a.version << " " << a.vault_path << " "
                                         << a.commit_hash << " vs " << b.version << " " << b.vault_path << " "
                                         << b.commit_hash;
  if (a.entries.size() != b.entries.size())
    return ::testing::AssertionFailure() << a.entries.size() << " entries vs " << b.entries.size();
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    // The dumped text is compared besides the values, so a difference that shows in only one of
    // the two still fails, and the texts serve as the failure message.
    const auto ja = to_json(a.entries[i]).dump(), jb = to_json(b.entries[i]).dump();
    if (!(a.entries[i] == b.entries[i]) || ja != jb)
      return ::testing::AssertionFailure() << "entry " << i << ":\n" << ja << "\nvs\n" << jb;
  }
  return ::testing::AssertionSuccess();
}

// The one property every input must have: the fast reader answers nothing, or what the
// general path answers.
::testing::AssertionResult agrees(std::string_view text) {
  // The stored form is taken only for the writer's own bytes.
  if (auto stored = read_cache_stored(text)) {
    // Writes the accepted cache again from its rebuilt entries. The entries must go through
    // `stored_entries` here, because comparing the stored texts with their own source would prove
    // nothing about what they parse to.
    if (cache_bytes(stored->version, stored->vault_path, stored->commit_hash, stored_entries(*stored)) != text)
      return ::testing::AssertionFailure() << "stored form accepted for bytes the writer would not make";
  }
  auto fast = read_cache_fast(text);
  // No answer counts as agreement, so a reader that refused everything would pass. Tests that use
  // this check therefore also need a text for which an answer is demanded.
  if (!fast) return ::testing::AssertionSuccess();
  auto slow = general(text);
  if (!slow) return ::testing::AssertionFailure() << "fast reader accepted what the general path refuses";
  return same(*fast, *slow);
}

// Leaves the optionals unset and the lists empty, so what a test adds to it is the only unusual
// part of the entry.
VaultEntry plain_entry(const std::string& name) {
  VaultEntry e;
  e.path = "/v/" + name;
  e.filename = name;
  e.title = name;
  e.file_size = 10;
  e.snippet = "text";
  return e;
}

// The NUL case gives its length, 3 + 1 + 6 = 10 bytes, because building it from the bare literal
// would stop at the NUL. The empty string is there for strings that close right after they open.
const std::vector<std::string> kTrickyStrings = {
    "quote\" back\\slash /slash",
    "tab\tnl\ncr\rbs\bff\f",
    std::string("nul\0inside", 10),
    "\x01\x1f\x7f",
    "é ü 漢字 😀 \xe2\x80\xa8",
    "\xff\xfe broken \xc3",  // the writer replaces invalid UTF-8
    "",
};

// The writer's own output, for varied entries: every optional present and absent, and
// strings that need escaping or are not ASCII.
TEST(CacheReader, ReadsTheWritersOutputExactly) {
  std::vector<VaultEntry> entries = {plain_entry("a.md"), testing::fully_populated_entry()};
  for (const auto& s : kTrickyStrings) {
    VaultEntry e = plain_entry("t.md");
    e.title = e.snippet = s;
    e.path = "/v/" + s;
    e.is_a = s;
    e.aliases = {s, s};
    // Used as a key as well, the string takes the reader through `key()`, where an escape or a
    // non-ASCII byte ends the direct view and the name is unescaped into `key_` instead.
    e.relationships[s] = {s};
    e.properties[s.empty() ? "empty" : "k"] = s;
    e.file_kind = s;
    entries.push_back(e);
  }
  // The second text has a version other than the current one, a vault path that needs escaping and
  // an empty commit hash; the third has no entries, so its array closes at once.
  for (const auto& text : {cache_bytes(kCacheVersion, "/v", "abc123", entries),
                           cache_bytes(7, "\xc3\xa9/\"v\"", "", entries), cache_bytes(kCacheVersion, "", "c", {})}) {
    // The result is measured against the general path and not against `entries`: invalid UTF-8 is
    // replaced on writing, so that entry cannot come back equal to what was put in.
    auto fast = read_cache_fast(text);
    auto slow = general(text);
    ASSERT_TRUE(fast) << text;
    ASSERT_TRUE(slow);
    EXPECT_TRUE(same(*fast, *slow));
  }
  // Valid text comes back as it went in.
  auto back = read_cache_fast(cache_bytes(kCacheVersion, "/v", "abc", {plain_entry("a.md"), testing::fully_populated_entry()}));
  ASSERT_TRUE(back);
  EXPECT_TRUE(same(*back, VaultCache{kCacheVersion, "/v", "abc", {plain_entry("a.md"), testing::fully_populated_entry()}}));
}

// Holds the 14 members of `kRequired` and nothing else. `EachRequiredMemberMissingIsRefused`
// depends on that: an optional member added here would make it fail, since leaving that one out is
// allowed.
constexpr const char* kMinimalEntry =
    R"({"path":"/v/a.md","filename":"a.md","title":"A","aliases":[],"belongsTo":[],"relatedTo":[],)"
    R"("archived":false,"fileSize":1,"snippet":"","relationships":{},"organized":false,"favorite":false,)"
    R"("wordCount":0,"hasH1":false})";

// The minimal entry with `extra` members appended (`extra` starts with a comma).
std::string entry_with(const std::string& extra) {
  std::string e = kMinimalEntry;
  // Takes off the closing brace so that `extra` lands inside the object. Nothing checks `extra`,
  // which lets the cases build broken JSON: `,"order":01` gives `...,"hasH1":false,"order":01}`.
  e.pop_back();
  return e + extra + "}";
}
// Leaves out `version` and `vault_path`, which both readers allow. `extra` goes behind the entry
// array, so it holds members of the record, one container deep, and not of the entry, three deep.
std::string record_of(const std::string& entry, const std::string& extra = "") {
  return R"({"commit_hash":"abc","entries":[)" + entry + "]" + extra + "}";
}
std::string with_member(const std::string& extra) { return record_of(entry_with(extra)); }

// Same: both read it, alike. Refused: neither reads it. GeneralOnly: the fast reader leaves
// it to the general path. Either: the general path reads it; the fast reader may or may not.
enum class Expect { Same, Refused, GeneralOnly, Either };

// For n = 2 this gives `,"m0":0,"m1":1`. The leading comma suits `entry_with`; a caller that fills
// an object of its own cuts it off with `substr(1)`.
std::string many_members(int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += fmt::format(",\"m{}\":{}", k, k);
  return out;
}

TEST(CacheReader, AgreesWithTheGeneralPathOnHandWrittenTexts) {
  struct Case {
    const char* name;
    // Owns its text, because many cases are built by helpers that return temporaries.
    std::string text;
    Expect expect;
  };
  const std::string minimal = record_of(kMinimalEntry);
  // The number cases sit on both sides of each limit. 18446744073709551615 is 2^64 - 1 and still
  // fits `modifiedAt`; one more becomes a double, which `properties` keeps and `to_u64` refuses.
  // `-0` is a signed zero, which `to_u64` takes as 0. The cases with 300 members pass the fast
  // reader's own limits, 32 unknown members and 256 in one object, so they are `Either` and stay
  // valid if those limits move, except the one with a repeated key, which must be refused at any
  // limit.
  const std::vector<Case> cases = {
      {"version and vault_path missing", minimal, Expect::Same},
      {"version and vault_path null", R"({"version":null,"vault_path":null,"commit_hash":"c","entries":[]})",
       Expect::Same},
      {"record members reordered", R"({"entries":[],"commit_hash":"c","vault_path":"/v","version":13})", Expect::Same},
      {"entry members reordered",
       record_of(R"({"hasH1":true,"wordCount":3,"favorite":true,"organized":false,"relationships":{"x":["a"]},)"
                 R"("snippet":"s","fileSize":2,"archived":true,"relatedTo":["r"],"belongsTo":["b"],"aliases":["a"],)"
                 R"("title":"T","filename":"f","fileKind":"binary","path":"/p"})"),
       Expect::Same},
      {"unknown members with nested values",
       record_of(entry_with(R"(,"extra":{"a":[1,{"b":null,"c":[[],{}]}],"d":"\u00e9\"}"},"more":[true,-1.5e3])"),
                 R"(,"other":{"x":{"y":[1,2,{"z":"w"}]}},"n":null)"),
       Expect::Same},
      {"white space between tokens",
       " \n{ \"commit_hash\" :\t\"c\" ,\r\n \"entries\" : [ { \"path\" : \"/p\" , \"filename\" : \"f\" , \"title\" : "
       "\"t\" , \"aliases\" : [ \"a\" , \"b\" ] , \"belongsTo\" : [ ] , \"relatedTo\" : [ ] , \"archived\" : false , "
       "\"fileSize\" : 1 , \"snippet\" : \"\" , \"relationships\" : { \"r\" : [ \"x\" ] } , \"organized\" : true , "
       "\"favorite\" : false , \"wordCount\" : 0 , \"hasH1\" : false , \"properties\" : { \"k\" : [ 1 , { } ] } "
       "} ] } \r\n\t",
       Expect::Same},
      {"escapes", with_member(R"(,"isA":"\u00e9\u00C9\ud83d\ude00\/\"\\\b\f\n\r\t\u0000\u001f\u2028")"),
       Expect::Same},
      {"escaped member names",
       record_of(R"({"p\u0061th":"/x","filename":"f","title":"t","aliases":[],"belongsTo":[],"relatedTo":[],)"
                 R"("archived":false,"fileSize":1,"snippet":"","relationships":{"\u00e9\n":[]},"organized":false,)"
                 R"("favorite":false,"wordCount":0,"has\u00481":false})"),
       Expect::Same},
      {"raw UTF-8", with_member(R"(,"status":"é ü 漢字 😀")"), Expect::Same},
      {"every optional null",
       with_member(R"(,"isA":null,"status":null,"modifiedAt":null,"createdAt":null,"icon":null,"color":null,)"
                   R"("order":null,"sidebarLabel":null,"template":null,"sort":null,"view":null,"noteWidth":null,)"
                   R"("visible":null,"favoriteIndex":null)"),
       Expect::Same},
      {"optionals given", with_member(R"(,"visible":true,"order":-3,"favoriteIndex":0,"modifiedAt":5,"createdAt":6)"),
       Expect::Same},
      {"defaults given", with_member(R"(,"outgoingLinks":["x"],"listPropertiesDisplay":[],"fileKind":"text")"),
       Expect::Same},
      {"properties of every type",
       with_member(R"(,"properties":{"n":-5,"u":18446744073709551615,"big":18446744073709551616,"f":1.5e-3,)"
                   R"("z":-0,"nz":-0.0,"e":2E+2,"t":true,"a":[1,"x",null],"o":{"k":{}},"min":-9223372036854775808,)"
                   R"("below":-9223372036854775809})"),
       Expect::Same},
      {"largest numbers", with_member(R"(,"order":9223372036854775807,"favoriteIndex":-9223372036854775808,)"
                                      R"("modifiedAt":18446744073709551615,"createdAt":-0)"),
       Expect::Same},
      {"u32 at its limit", R"({"version":4294967295,"commit_hash":"c","entries":[]})", Expect::Same},
      {"u32 over its limit", R"({"version":4294967296,"commit_hash":"c","entries":[]})", Expect::Refused},
      {"version negative", R"({"version":-1,"commit_hash":"c","entries":[]})", Expect::Refused},
      {"version float", R"({"version":13.0,"commit_hash":"c","entries":[]})", Expect::Refused},
      {"u64 over its limit", with_member(R"(,"modifiedAt":18446744073709551616)"), Expect::Refused},
      {"u64 negative", with_member(R"(,"createdAt":-1)"), Expect::Refused},
      {"u64 float", with_member(R"(,"modifiedAt":1e2)"), Expect::Refused},
      {"i64 over its limit", with_member(R"(,"order":9223372036854775808)"), Expect::Refused},
      {"i64 under its limit", with_member(R"(,"order":-9223372036854775809)"), Expect::Refused},
      {"float overflow in properties", with_member(R"(,"properties":{"x":1e400})"), Expect::Refused},
      {"leading zero", with_member(R"(,"order":01)"), Expect::Refused},
      {"bare minus", with_member(R"(,"order":-)"), Expect::Refused},
      {"fraction without digits", with_member(R"(,"properties":{"x":1.})"), Expect::Refused},
      {"properties null", with_member(R"(,"properties":null)"), Expect::Refused},
      {"properties a list", with_member(R"(,"properties":[])"), Expect::Refused},
      {"outgoingLinks null", with_member(R"(,"outgoingLinks":null)"), Expect::Refused},
      {"fileKind null", with_member(R"(,"fileKind":null)"), Expect::Refused},
      {"visible a string", with_member(R"(,"visible":"yes")"), Expect::Refused},
      {"list with a number", with_member(R"(,"outgoingLinks":["a",1])"), Expect::Refused},
      {"relationship not a list", record_of(R"({"path":"/v/a.md","filename":"a.md","title":"A","aliases":[],)"
                                            R"("belongsTo":[],"relatedTo":[],"archived":false,"fileSize":1,)"
                                            R"("snippet":"","relationships":{"x":"a"},"organized":false,)"
                                            R"("favorite":false,"wordCount":0,"hasH1":false})"),
       Expect::Refused},
      {"entry member twice", with_member(R"(,"title":"B")"), Expect::Refused},
      {"entry member twice through an escape", with_member(R"(,"t\u0069tle":"B")"), Expect::Refused},
      {"optional member twice", with_member(R"(,"icon":null,"icon":"x")"), Expect::Refused},
      {"unknown member twice", with_member(R"(,"x":1,"x":1)"), Expect::Refused},
      {"key twice inside an unknown member", with_member(R"(,"x":{"a":1,"b":{"c":1,"c":2}})"), Expect::Refused},
      {"key twice in properties", with_member(R"(,"properties":{"a":1,"a":1})"), Expect::Refused},
      {"record member twice", R"({"commit_hash":"c","commit_hash":"c","entries":[]})", Expect::Refused},
      {"unknown record member twice", R"({"commit_hash":"c","entries":[],"v":1,"v":2})", Expect::Refused},
      {"commit_hash missing", R"({"entries":[]})", Expect::Refused},
      {"commit_hash null", R"({"commit_hash":null,"entries":[]})", Expect::Refused},
      {"entries missing", R"({"commit_hash":"c"})", Expect::Refused},
      {"entries a map", R"({"commit_hash":"c","entries":{}})", Expect::Refused},
      {"entry null", R"({"commit_hash":"c","entries":[null]})", Expect::Refused},
      {"entry as a list", R"({"commit_hash":"c","entries":[[]]})", Expect::Refused},
      {"lone high surrogate", with_member(R"(,"isA":"\ud83d")"), Expect::Refused},
      {"lone low surrogate", with_member(R"(,"isA":"\ude00")"), Expect::Refused},
      {"high surrogate then a letter", with_member(R"(,"isA":"\ud83d\u0041")"), Expect::Refused},
      {"short \\u escape", with_member(R"(,"isA":"\u00e")"), Expect::Refused},
      {"unknown escape", with_member(R"(,"isA":"\x41")"), Expect::Refused},
      {"raw control byte", with_member(",\"isA\":\"a\tb\""), Expect::Refused},
      {"overlong UTF-8", with_member(",\"isA\":\"\xc0\x80\""), Expect::Refused},
      {"encoded surrogate", with_member(",\"isA\":\"\xed\xa0\x80\""), Expect::Refused},
      {"cut UTF-8 sequence", with_member(",\"isA\":\"\xe6\xbc\""), Expect::Refused},
      {"byte 0xFF", with_member(",\"isA\":\"\xff\""), Expect::Refused},
      {"truncated", minimal.substr(0, minimal.size() - 3), Expect::Refused},
      {"trailing garbage", minimal + " x", Expect::Refused},
      {"second document", minimal + "{}", Expect::Refused},
      {"trailing white space", minimal + "\n\n", Expect::Same},
      {"empty text", "", Expect::Refused},
      {"null document", "null", Expect::Refused},
      {"array form", R"([13,"/v","abc",[]])", Expect::GeneralOnly},
      {"byte order mark", "\xef\xbb\xbf" + minimal, Expect::GeneralOnly},
      {"float underflow in properties", with_member(R"(,"properties":{"x":1e-400})"), Expect::Either},
      {"many unknown members", with_member(many_members(300)), Expect::Either},
      {"many properties", with_member(",\"properties\":{" + many_members(300).substr(1) + "}"), Expect::Either},
      {"many properties, one twice", with_member(",\"properties\":{" + many_members(300).substr(1) + ",\"m7\":1}"),
       Expect::Refused},
  };
  for (const auto& c : cases) {
    // The cases share the assertions below, so without the name a failure would not tell which
    // text caused it.
    SCOPED_TRACE(c.name);
    auto fast = read_cache_fast(c.text);
    auto slow = general(c.text);
    switch (c.expect) {
      case Expect::Same:
        // Both are asserted before they are dereferenced. A fatal failure leaves the whole test,
        // so later cases do not run after one.
        ASSERT_TRUE(slow);
        ASSERT_TRUE(fast);
        EXPECT_TRUE(same(*fast, *slow));
        break;
      case Expect::Refused:
        // Checking the general path too keeps the table honest: a text it accepted would belong
        // under another expectation.
        EXPECT_FALSE(slow);
        EXPECT_FALSE(fast);
        break;
      case Expect::GeneralOnly:
        EXPECT_TRUE(slow);
        // Pins that the fast reader stands aside. The array form starts with `[` and the byte
        // order mark with 0xEF, while `record` goes on only from `{`.
        EXPECT_FALSE(fast);
        break;
      case Expect::Either:
        ASSERT_TRUE(slow);
        if (fast) {
          EXPECT_TRUE(same(*fast, *slow));
        }
        break;
    }
  }
  // This text passed as `Same` above, so the optional holds a value. Version 1 is what `record`
  // sets before it reads a member, and it stays when `version` is missing or null.
  EXPECT_EQ(read_cache_fast(minimal)->version, 1u);
  EXPECT_EQ(read_cache_fast(R"({"version":null,"commit_hash":"c","entries":[]})")->version, 1u);
  // The minimal entry has no `fileKind`, so this is the default of `VaultEntry`, which the reader
  // must leave alone.
  EXPECT_EQ(read_cache_fast(minimal)->entries.at(0).file_kind, "markdown");
}

TEST(CacheReader, EachRequiredMemberMissingIsRefused) {
  auto full = Json::parse(kMinimalEntry);
  for (auto it = full.begin(); it != full.end(); ++it) {
    // Erases from a copy, because erasing from `full` would invalidate the iterator that drives
    // the loop. The order in which `dump` writes the rest does not matter, as members are read in
    // any order.
    Json e = full;
    e.erase(it.key());
    std::string text = record_of(e.dump());
    SCOPED_TRACE(it.key());
    EXPECT_FALSE(general(text));
    EXPECT_FALSE(read_cache_fast(text));
  }
}

// The general reader refuses an object or array opened inside 128 others; the limit
// applies the same inside unknown members and properties.
TEST(CacheReader, NestingLimitIsTheGeneralOne) {
  // The range has to contain the last accepted depth of each text. With a limit of 128, arrays in
  // an unknown entry member start at depth 3, so 125 of them are read and 126 refused. Inside
  // `properties` one object is already open, which makes it 124 and 125. Objects in an unknown
  // record member start at depth 1, which makes it 127 and 128.
  for (int n = 120; n <= 130; ++n) {
    std::string nested = std::string(static_cast<std::size_t>(n), '[') + std::string(static_cast<std::size_t>(n), ']');
    std::string objects;
    // Each round opens one object as the value of the last, so n = 2 gives `{"a":{"a":1}}`. This
    // covers the object branch of `value`, which has a depth check of its own beside the array
    // branch.
    for (int k = 0; k < n; ++k) objects += "{\"a\":";
    objects += "1" + std::string(static_cast<std::size_t>(n), '}');
    for (const auto& text : {with_member(",\"x\":" + nested), with_member(",\"properties\":{\"x\":" + nested + "}"),
                             record_of(kMinimalEntry, ",\"x\":" + objects)}) {
      SCOPED_TRACE(n);
      auto slow = general(text);
      auto fast = read_cache_fast(text);
      // Compares the two readers and not a fixed number, so the test follows a changed limit as
      // long as the range above still spans it.
      EXPECT_EQ(fast.has_value(), slow.has_value());
      if (fast && slow) {
        EXPECT_TRUE(same(*fast, *slow));
      }
    }
  }
}

// Every prefix of a real cache text, every single-byte change and every one-byte deletion:
// the fast reader answers nothing or exactly the general path's result.
TEST(CacheReader, DamagedTextsNeverReadDifferently) {
  VaultEntry e = plain_entry("é.md");
  // The quote, the backslash and the newline must be escaped in JSON, and the emoji is four bytes
  // in UTF-8, so damage also falls inside escapes and multi-byte characters.
  e.title = "q\"\\\n😀";
  e.order = -2;
  e.visible = true;
  e.relationships = {{"Owner", {"[[p]]"}}};
  // Gives the free-form part a negative integer, a fraction, a list and a nested null, so that
  // damage reaches the branches of `value` too.
  e.properties = Json::parse(R"({"n":-5,"f":1.5,"a":["x",{"k":null}]})");
  const std::string text = cache_bytes(kCacheVersion, "/v", "abc", {e, plain_entry("b.md")});
  // The undamaged text must be read, or the checks below could pass just because the reader
  // refuses whatever it is given.
  ASSERT_TRUE(read_cache_fast(text));
  // The prefixes run from the empty text to the one lacking only its last byte, and some end in
  // the middle of a string, a number or a character.
  for (std::size_t i = 0; i < text.size(); ++i) ASSERT_TRUE(agrees(text.substr(0, i))) << i;
  const std::string bytes = std::string("\"\\{}[],:0-9e.n \x01\xc3\xff", 20) + "x";
  int accepted = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    for (char b : bytes) {
      // Starts from the intact text each time, so that a single byte differs and the failure
      // message points at the change that matters.
      std::string t = text;
      t[i] = b;
      ASSERT_TRUE(agrees(t)) << "byte " << i << " set to " << static_cast<int>(b) << ":\n" << t;
      // Some changes leave valid JSON with another value, such as a letter of the title `b.md`
      // turned into `x`. These are the cases where the two results are really compared, and the
      // final expectation makes sure there were some.
      accepted += read_cache_fast(t).has_value();
    }
  // A deletion can also leave a valid text: `"fileSize":10` without its last digit reads as 1, and
  // both readers must then say 1.
  for (std::size_t i = 0; i < text.size(); ++i) ASSERT_TRUE(agrees(text.substr(0, i) + text.substr(i + 1))) << i;
  EXPECT_GT(accepted, 0);
}

// Varied entries: text with every kind of character, optional members present and absent.
std::vector<VaultEntry> generated_entries(int n) {
  // The fixed seed makes a failure repeat on the next run. The draws form one sequence, so adding
  // or removing one changes the values that come after it.
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"a", "Note", " ", "é", "漢", "😀", "\"", "\\", "/", "\n", "\t",
                                           std::string(1, '\x01'), "[[link]]", "-", "0"};
  auto text = [&](int max) {
    std::string s;
    // The remainder lies between 0 and max - 1, so `text(12)` joins at most 11 pieces and may be
    // empty. `max` must not be 0.
    for (int k = static_cast<int>(rng() % static_cast<unsigned>(max)); k > 0; --k) s += pieces[rng() % pieces.size()];
    return s;
  };
  auto list = [&] {
    // Between none and three strings, so empty arrays come up as well.
    std::vector<std::string> v(rng() % 4);
    for (auto& s : v) s = text(6);
    return v;
  };
  std::vector<VaultEntry> entries;
  for (int i = 0; i < n; ++i) {
    VaultEntry e = plain_entry(fmt::format("n{}.md", i));
    e.title = text(12);
    e.snippet = text(40);
    e.aliases = list();
    e.belongs_to = list();
    e.related_to = list();
    e.outgoing_links = list();
    e.list_properties_display = list();
    if (rng() % 2) e.is_a = text(8);
    if (rng() % 2) e.status = text(8);
    if (rng() % 2) e.icon = text(3);
    if (rng() % 3 == 0) e.sidebar_label = text(5);
    // Two 32-bit draws are joined so that values beyond 32 bits, and beyond the signed 64-bit
    // range, occur.
    if (rng() % 2) e.modified_at = (static_cast<std::uint64_t>(rng()) << 32) | rng();
    if (rng() % 2) e.created_at = rng();
    // Shifted down by 2^30, so the result may be negative and runs from -2^30 up to 3 * 2^30 - 1.
    if (rng() % 2) e.order = static_cast<std::int64_t>(rng()) - (1 << 30);
    if (rng() % 4 == 0) e.favorite_index = static_cast<int>(rng() % 10) - 5;
    if (rng() % 3 == 0) e.visible = rng() % 2 == 0;
    e.archived = rng() % 2;
    e.organized = rng() % 2;
    e.favorite = rng() % 2;
    e.has_h1 = rng() % 2;
    e.word_count = rng();
    e.file_size = rng();
    // A name drawn twice replaces the earlier list, so the written object never repeats a key,
    // which both readers would refuse.
    for (int k = static_cast<int>(rng() % 3); k > 0; --k) e.relationships[text(6)] = list();
    for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
      switch (rng() % 5) {
        case 0: e.properties[text(5)] = text(8); break;
        case 1: e.properties[text(5)] = static_cast<std::int64_t>(rng()) - (1LL << 31); break;
        // Seldom a whole number, so the written digits must be enough to give back exactly the
        // same double.
        case 2: e.properties[text(5)] = static_cast<double>(rng()) / 7.0; break;
        case 3: e.properties[text(5)] = Json(list()); break;
        default: e.properties[text(5)] = rng() % 2 == 0; break;
      }
    }
    e.file_kind = i % 10 == 0 ? "binary" : "markdown";
    entries.push_back(std::move(e));
  }
  return entries;
}

// A generated list of about a thousand entries comes back as it was written.
TEST(CacheReader, GeneratedListRoundTrips) {
  const auto entries = generated_entries(1000);
  const std::string bytes = cache_bytes(kCacheVersion, "/vault", "0123abcd", entries);
  auto fast = read_cache_fast(bytes);
  ASSERT_TRUE(fast);
  // Compared with the entries themselves and then with the general path: the first catches a
  // mistake the two readers share, the second a difference between them.
  EXPECT_TRUE(same(*fast, VaultCache{kCacheVersion, "/vault", "0123abcd", entries}));
  EXPECT_TRUE(same(*fast, *general(bytes)));
}

// The stored form: each entry's own text, path and date, for a list long enough to be
// checked in several pieces; any other form of the same cache is left to the readers.
TEST(CacheReader, StoredFormStandsForTheEntries) {
  auto entries = generated_entries(1500);
  entries.push_back(testing::fully_populated_entry());
  // The writer escapes the quotes, so the bytes in the text are `,{\"path\":` and the search for
  // `,{"path":` passes over them.
  entries.back().title = R"(x",{"path":"/v/fake.md","filename":)";  // the cut text inside a string
  const std::string bytes = cache_bytes(kCacheVersion, "/vault", "0123abcd", entries);
  // That is 786432 bytes. `read_cache_stored` looks for a cut after each 256 KiB, so the array is
  // read in several pieces and the checks below also cover joining them in order.
  ASSERT_GT(bytes.size(), 3u * 256 * 1024);
  auto stored = read_cache_stored(bytes);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->version, kCacheVersion);
  EXPECT_EQ(stored->vault_path, "/vault");
  EXPECT_EQ(stored->commit_hash, "0123abcd");
  // Fatal, because the loop below indexes the stored lists by the size of `entries`.
  ASSERT_EQ(stored->entry_json.size(), entries.size());
  std::string array = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string one;
    append_json(one, entries[i]);
    ASSERT_EQ(stored->entry_json[i], one) << i;
    EXPECT_EQ(stored->paths[i], entries[i].path);
    EXPECT_EQ(stored->modified_at[i], entries[i].modified_at);
    // The comma goes before each text but the first, which rebuilds the array as it stands in the
    // file, to be compared with `entries_json`.
    array += (i ? "," : "") + one;
  }
  EXPECT_EQ(stored->entries_json, array + "]");
  // `stored_entries` swallows a failed parse and leaves that entry as far as it got, so only this
  // comparison shows that the texts were read in full.
  EXPECT_TRUE(same(VaultCache{kCacheVersion, "/vault", "0123abcd", stored_entries(*stored)},
                   VaultCache{kCacheVersion, "/vault", "0123abcd", entries}));
  auto empty = read_cache_stored(cache_bytes(kCacheVersion, "", "c", {}));
  ASSERT_TRUE(empty);
  // An empty array returns before it is cut into pieces, yet `entries_json` must still hold both
  // brackets.
  EXPECT_EQ(empty->entries_json, "[]");
  EXPECT_TRUE(empty->entry_json.empty());

  const std::string one = cache_bytes(kCacheVersion, "/v", "abc", {plain_entry("a.md"), testing::fully_populated_entry()});
  ASSERT_TRUE(read_cache_stored(one));
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string t = one;
    auto at = t.find(from);
    // Names the missing pattern before `replace` throws on `npos`. Only the first match is
    // changed.
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  // Each text holds data the general path can read, but not in the writer's bytes. Some fail in
  // the header, others when the entry is written again: `\/` comes back as `/`, and `extra` is
  // dropped on reading and so is absent from the new text. The patterns spell out version 13 and
  // must change along with `kCacheVersion`.
  for (const std::string& other : {
           one + "\n",                                           // trailing white space
           replaced(",\"title\"", ", \"title\""),                 // white space inside an entry
           replaced("{\"version\":13", "{ \"version\":13"),         // white space in the header
           replaced("\"version\":13", "\"version\":13.0"),          // the version written otherwise
           replaced("\"filename\":\"a.md\",\"title\":\"a.md\"", "\"title\":\"a.md\",\"filename\":\"a.md\""),
           replaced("\"path\":\"/v/a.md\"", "\"path\":\"\\/v/a.md\""),  // an escape the writer does not use
           replaced("\"hasH1\":false", "\"hasH1\":false,\"extra\":1"),     // a member the writer does not know
           replaced("\"vault_path\":\"/v\",", ""),                   // a header member missing
       }) {
    EXPECT_FALSE(read_cache_stored(other)) << other;
    // Being refused as a stored form says nothing about `read_cache_fast`, which may still read
    // the text and must then match the general path.
    EXPECT_TRUE(agrees(other)) << other;
  }
}

// The listing takes a stored cache the fast reader reads and one it leaves to the general
// reader (the array form) alike: the cached title shows, nothing was parsed again.
TEST(CacheReader, ListingUsesTheCacheWhicheverReaderReadsIt) {
  testing::TempHome home;
  const std::string v = home / "V";
  testing::write_file(v + "/a.md", "# A");
  testing::git_in(v, {"init", "-q"});
  testing::commit_all(v, "1", "2024-01-01T00:00:00Z");
  // This first listing leaves the cache file that the next line reads, so it has to come before
  // `cache_path` is used.
  ASSERT_EQ(scan_vault_cached(v).size(), 1u);
  auto c = cache_from_json(json::parse(testing::read_file(*cache_path(v))));
  // The note's own heading is `A`, so this title can reach the listing only from the cache file.
  c.entries.at(0).title = "from the object form";
  testing::write_file(*cache_path(v), cache_to_bytes(c));
  // Makes sure the object form really goes through the fast reader; otherwise both halves of the
  // test would take the general path.
  ASSERT_TRUE(read_cache_fast(testing::read_file(*cache_path(v))));
  EXPECT_EQ(scan_vault_cached(v).at(0).title, "from the object form");

  c.entries.at(0).title = "from the array form";
  Json entries = Json::array();
  for (const auto& e : c.entries) entries.push_back(to_json(e));
  // The array form has no names, so the four values are told apart by position alone: version,
  // vault path, commit hash, entries.
  const std::string array_form = Json::array({c.version, c.vault_path, c.commit_hash, entries}).dump();
  ASSERT_FALSE(read_cache_fast(array_form));
  // Overwrites the file whatever the listing above did to it, and the new title tells this second
  // read from the first.
  testing::write_file(*cache_path(v), array_form);
  EXPECT_EQ(scan_vault_cached(v).at(0).title, "from the array form");
}

}  // namespace
}  // namespace velto::vault::cache
