/*
 * Pins the key table's size and flags, and the lookups and comparisons built on it, including
 * spellings that must stay unknown.
 */
#include "frontmatter/keys.h"

#include <gtest/gtest.h>

namespace velto::frontmatter {
namespace {

TEST(FrontmatterKeys, RowsAliasesAndMatching) {
  struct Case {
    const char* key;
    const char* canonical;  // "" for none
  } cases[] = {
      {"type", "type"}, {" IS_A ", "type"}, {"Is A", "type"}, {"is a", "type"}, {"isa", ""}, {"is-a", ""},
      {"status", "Status"}, {"Status", "Status"}, {"Sidebar Label", "_sidebar_label"}, {"sidebar  label", ""},
      {"width ", "_width"}, {"_width", "_width"}, {"", ""}, {"  ", ""}, {"\xc3\x89tat", ""},
  };
  for (const auto& c : cases) {
    auto r = frontmatter_key_rule(c.key);
    EXPECT_EQ(r ? std::string(r->canonical) : "", c.canonical) << "[" << c.key << "]";
  }
  EXPECT_EQ(frontmatter_key_rules().size(), 18u);
  int flagged = 0;
  // Each true flag adds 1, so the sum counts the rows that an update rewrites under their
  // canonical name.
  for (auto& r : frontmatter_key_rules()) flagged += r.canonicalize_on_update;
  EXPECT_EQ(flagged, 7);
  EXPECT_TRUE(frontmatter_keys_match("icon", "_icon"));
  EXPECT_TRUE(frontmatter_keys_match("Archived", "_archived"));
  EXPECT_FALSE(frontmatter_keys_match("icon", "color"));
  EXPECT_TRUE(frontmatter_keys_match("due date", "DUE_DATE"));
  EXPECT_FALSE(frontmatter_keys_match("due-date", "due_date"));
  // Both normalise to empty text and have no row, so the fallback comparison of normal forms finds
  // them equal.
  EXPECT_TRUE(frontmatter_keys_match("", " "));
  EXPECT_EQ(FrontmatterKey::normalized("\xc3\x89tat"), "\xc3\x89tat");
}

}  // namespace
}  // namespace velto::frontmatter
