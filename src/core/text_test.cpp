/*
 * Checks the text helpers in two ways: fixed cases with hand-written answers, and a comparison
 * with slow reference readings built on ICU. The trimming and word references work from one list
 * of pieces, a piece being a code point or a single ill-formed byte, while the validity reference
 * runs the decoder by itself. A seeded generator glues awkward fragments together, so the helpers
 * meet white space, cut-off sequences and plain words side by side in many orders.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <random>
#include <string>
#include <vector>

namespace velto::text {
namespace {

TEST(Text, TrimUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim(" \t a b \n"), "a b");
  EXPECT_EQ(trim("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break space, ideographic space
  EXPECT_EQ(trim("\xC3\xA9"), "\xC3\xA9");         // é is not white space
  EXPECT_EQ(trim("   "), "");
}

TEST(Text, Utf8) {
  EXPECT_TRUE(is_valid_utf8("h\xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  // The literal is split because a hex escape swallows the hex digits after it: without the gap,
  // "b" would become part of the escape.
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(ascii_lower("ÉA_b"), "Éa_b");
  // "a" then a 4-byte character: a limit inside it keeps only "a".
  const std::string_view smile = "a\xF0\x9F\x98\x80" "b";
  for (std::size_t max : {1u, 2u, 3u, 4u}) EXPECT_EQ(utf8_prefix(smile, max), "a") << max;
  // With a limit of 5 the 1 + 4 bytes fit exactly, so the character stays whole.
  EXPECT_EQ(utf8_prefix(smile, 5), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_prefix("abc", 9), "abc");
  EXPECT_EQ(utf8_prefix("\xC3\xA9", 1), "");
}

// Reference readings over ICU's decoder and White_Space property, one code point at a time
// (an ill-formed byte is one non-space character), for the fast paths of the helpers.
struct Piece {
  std::size_t start, len;
  bool space;
};
// The pieces cover the input without gaps or overlaps, so a start and a length taken from them can
// cut the original text.
std::vector<Piece> reference_pieces(std::string_view s) {
  std::vector<Piece> out;
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // The decoder may have stepped over several bytes of a broken sequence. Going back to one byte
    // past the start makes each bad byte its own piece: "\xE3\x80" gives two.
    if (c < 0) i = start + 1;
    out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(i - start), c >= 0 && u_isUWhiteSpace(c)});
  }
  return out;
}
std::string reference_trim(std::string_view s, bool end_too) {
  auto pieces = reference_pieces(s);
  std::size_t a = 0, b = pieces.size();
  while (a < b && pieces[a].space) ++a;
  while (end_too && b > a && pieces[b - 1].space) --b;
  if (a == b) return "";
  // For a no-break space, "x" and an ideographic space the pieces start at 0, 2 and 3. The trimmed
  // range is the middle one, so the length is 2 + 1 - 2 = 1.
  return std::string(s.substr(pieces[a].start, end_too ? pieces[b - 1].start + pieces[b - 1].len - pieces[a].start
                                                       : std::string_view::npos));
}
std::vector<std::string> reference_words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  bool in_word = false;
  for (const auto& p : reference_pieces(s)) {
    if (p.space) {
      // The flag keeps a run of several spaces from adding empty words.
      if (in_word) out.push_back(cur);
      cur.clear();
      in_word = false;
    } else {
      cur.append(s.substr(p.start, p.len));
      in_word = true;
    }
  }
  if (in_word) out.push_back(cur);
  return out;
}
bool reference_valid(std::string_view s) {
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

TEST(Text, FastPathsMatchAReferenceDecoder) {
  // No fragment begins with a continuation byte, so the cut-short one stays ill-formed whatever is
  // glued after it.
  const std::vector<std::string> pieces = {
      "a", "word", " ", "  ", "\t", "\r\n", "\n", "\v", "\f", "\r", "\xC2\xA0" /* U+00A0 */,
      "\xE3\x80\x80" /* U+3000 */, "\xE2\x80\xA8" /* U+2028 */, "\xC2\x85" /* NEL */, "\xE1\x9A\x80" /* U+1680 */,
      "\xE2\x80\x8A" /* U+200A */, "\xE2\x80\x8B" /* U+200B, not white space */, "\xEF\xBB\xBF" /* BOM */,
      "\xF0\x9F\x98\x80" /* emoji */, "\xC3\xA9", "#", "-", "\xFF", "\xE3\x80" /* cut short */, "\xC0\xAF",
      "\xED\xA0\x80" /* surrogate */, "12345678", "abcdefgh "};
  std::vector<std::string> inputs = {"", " ", "\xC2\xA0x\xE3\x80\x80", "x\xE3\x80", "\xE3\x80\x80\xE3\x80"};
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int n = 0; n < 3000; ++n) {
    std::string s;
    int count = static_cast<int>(rng() % 12);
    for (int k = 0; k < count; ++k) s += pieces[rng() % pieces.size()];
    inputs.push_back(s);
  }
  for (const auto& s : inputs) {
    EXPECT_EQ(trim(s), reference_trim(s, true)) << s;
    EXPECT_EQ(std::string(trim_view(s)), reference_trim(s, true)) << s;
    EXPECT_EQ(trim_start(s), reference_trim(s, false)) << s;
    EXPECT_EQ(std::string(trim_start_view(s)), reference_trim(s, false)) << s;
    std::vector<std::string> words;
    for (auto w : split_whitespace(s)) words.emplace_back(w);
    EXPECT_EQ(words, reference_words(s)) << s;
    EXPECT_EQ(is_valid_utf8(s), reference_valid(s)) << s;
  }
}

// The word-wide ASCII skips must still stop at a byte above 0x7F wherever it falls.
TEST(Text, Utf8ValidityAtEveryOffsetOfALongAsciiRun) {
  for (std::string_view piece : {"\xFF", "\xC3\xA9", "\xE3\x80", "\xF0\x9F\x98\x80", "\xED\xA0\x80"}) {
    // Offset 0 puts the piece before the run and offset 70 after its last letter.
    for (std::size_t at = 0; at <= 70; ++at) {
      std::string s(70, 'w');
      s.insert(at, piece);
      EXPECT_EQ(is_valid_utf8(s), reference_valid(s)) << at << " " << s;
    }
  }
}

}  // namespace
}  // namespace velto::text
