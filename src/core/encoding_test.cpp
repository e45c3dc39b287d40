/*
 * Checks the strict URL-safe decoder against the encoder on random bytes, then against malformed
 * texts whose exact fault messages are compared.
 */
#include "core/encoding.h"

#include <gtest/gtest.h>

#include "core/crypto.h"

namespace velto::encoding {
namespace {

// Lengths 0 to 39 cover the three possible tails of a group many times over.
TEST(Base64UrlStrict, RoundTripsEveryLength) {
  for (std::size_t n = 0; n < 40; ++n) {
    const std::string bytes = crypto::random_bytes(n);
    const std::string text = base64url(bytes);
    EXPECT_EQ(text.size(), (4 * n + 2) / 3) << n;  // unpadded: ceil(4n/3)
    std::string fault;
    EXPECT_EQ(unbase64url_strict(text, fault), bytes) << text;
  }
}

TEST(Base64UrlStrict, RefusesPaddingForeignSymbolsAndStrayBits) {
  struct Case {
    const char* in;
    const char* fault;
  } cases[] = {
      {"aGk=", "Invalid symbol 61, offset 3."},   // padding is not part of this form
      {"a+b_", "Invalid symbol 43, offset 1."},   // the standard alphabet's "+"
      {"ab/c", "Invalid symbol 47, offset 2."},
      {"ab c", "Invalid symbol 32, offset 2."},
      {"abcde", "Invalid input length: 5"},
      {"aGl", "Invalid last symbol 108, offset 2."},  // "aGk" is "hi": the last bits must be zero
      {"aR", "Invalid last symbol 82, offset 1."},
  };
  // The fault must match to the letter, so the wording and the offsets are part of what is tested.
  for (const auto& c : cases) {
    std::string fault;
    EXPECT_FALSE(unbase64url_strict(c.in, fault)) << c.in;
    EXPECT_EQ(fault, c.fault) << c.in;
  }
  std::string fault;
  // The values 62, 63 and 60 make the bits 11111011 11111111 00: two bytes and two zero bits left.
  EXPECT_EQ(unbase64url_strict("-_8", fault), "\xfb\xff");
  EXPECT_EQ(unbase64url_strict("", fault), "");
}

}  // namespace
}  // namespace velto::encoding
