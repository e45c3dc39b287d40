#include "core/text.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(ascii_lower("ÉA_b"), "Éa_b");
}

}  // namespace
}  // namespace velto::text
