/*
 * Pins down where the splitter cuts a note and which line the upserter touches. The first test
 * cuts each text with the returned offsets and compares the pieces, so its cases are written as
 * text rather than as numbers. The second compares whole outputs, line feeds included.
 */
#include "mission_certify/frontmatter_scalar.h"

#include <gtest/gtest.h>

namespace velto::mission_certify {
namespace {

TEST(FrontmatterBounds, StrictOpeningLooseClosing) {
  struct Case {
    std::string text;
    std::optional<std::string> yaml, body;
  };
  const Case cases[] = {
      {"---\nk: v\n---\nbody", "k: v", "body"},
      {"---\nk: v\n---", "k: v", ""},
      {"---\nk: v\n----\nbody", "k: v", "-\nbody"},  // whatever follows the hyphens
      {"---\nk: v\n---x\nbody", "k: v", "x\nbody"},
      {"---\n---\nbody", std::nullopt, std::nullopt},  // two hyphen lines: no block
      {"---\n\n---\nbody", "", "body"},
      {"---\r\nk: v\r\n---\r\n", std::nullopt, std::nullopt},
      {" ---\nk: v\n---\n", std::nullopt, std::nullopt},
      {"---\nk: v\n", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto b = frontmatter_bounds(c.text);
    // Stops the test on a mismatch, so the lines below can dereference c.yaml whenever b is set.
    ASSERT_EQ(b.has_value(), c.yaml.has_value()) << c.text;
    if (!b) continue;
    EXPECT_EQ(c.text.substr(b->yaml_start, b->yaml_end - b->yaml_start), *c.yaml) << c.text;
    EXPECT_EQ(c.text.substr(b->body_start), *c.body) << c.text;
  }
}

TEST(UpsertYamlScalar, FirstMatchUnquotedElseAppended) {
  EXPECT_EQ(upsert_yaml_scalar("a: 1\nmission_status: x\nmission_status: y", "mission_status", "done"),
            "a: 1\nmission_status: done\nmission_status: y\n");
  // The indent and the carriage return go away with the replaced line.
  EXPECT_EQ(upsert_yaml_scalar("  k: old\r\nb: 2", "k", "new"), "k: new\nb: 2\n");
  EXPECT_EQ(upsert_yaml_scalar("k : old", "k", "new"), "k : old\nk: new\n");  // a space before the colon
  EXPECT_EQ(upsert_yaml_scalar("", "k", "v"), "k: v\n");
  // The prefix includes the colon, so "kk: 1" is no match for "k:".
  EXPECT_EQ(upsert_yaml_scalar("kk: 1\n", "k", "v"), "kk: 1\nk: v\n");
}

}  // namespace
}  // namespace velto::mission_certify
