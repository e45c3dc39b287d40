#include "identity/legal/legal_texts.h"

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace velto::identity::legal {
namespace {

// The front-end sends the Markdown files; the program compares with its built-in copy.
TEST(LegalTexts, BuiltInCopiesEqualTheDocumentsByteForByte) {
  const std::string dir = std::string(VELTO_SOURCE_DIR) + "/src/identity/legal/";
  EXPECT_EQ(testing::read_file(dir + "terms-of-service.md"), kTermsText)
      << "run tools/gen_legal_texts.py after editing the documents";
  EXPECT_EQ(testing::read_file(dir + "privacy-policy.md"), kPrivacyText);
  EXPECT_EQ(kTermsText.rfind("# Terms of Service\n", 0), 0u);
  EXPECT_EQ(kPrivacyText.rfind("# Privacy Policy\n", 0), 0u);
  EXPECT_EQ(kTermsText.back(), '\n');
  EXPECT_EQ(kTermsText.find('\r'), std::string_view::npos);
}

}  // namespace
}  // namespace velto::identity::legal
