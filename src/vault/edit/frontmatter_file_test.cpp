/*
 * Runs the frontmatter edits on real files in a temporary folder and compares both the returned
 * text and the text on disk. One note goes through a set, a delete and a delete that finds
 * nothing, so each expectation builds on the step before.
 */
#include "vault/edit/frontmatter_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/errors.h"
#include "testing/temp_home.h"

namespace velto::vault {
namespace {
namespace fm = velto::frontmatter;
using testing::error_of;
using testing::TempDir;

TEST(FrontmatterEdit, FileEditsWriteOnlyChanges) {
  TempDir v;
  testing::write_file(v / "n.md", "---\ntitle: T\n---\nBody");
  testing::write_file(v / "bad.md", "---\ntitle: T\nBody");
  testing::write_file(v / "n.txt", "x");
  EXPECT_EQ(update_frontmatter(v / "n.md", "status", fm::FrontmatterValue{std::string("open")}), "---\ntitle: T\nstatus: open\n---\nBody");
  EXPECT_EQ(testing::read_file(v / "n.md"), "---\ntitle: T\nstatus: open\n---\nBody");
  EXPECT_EQ(delete_frontmatter_property(v / "n.md", "status"), "---\ntitle: T\n---\nBody");
  // Nothing to change: the file is not written (a read-only note shows it).
  ::chmod((v / "n.md").c_str(), 0444);
  EXPECT_EQ(delete_frontmatter_property(v / "n.md", "missing"), "---\ntitle: T\n---\nBody");
  ::chmod((v / "n.md").c_str(), 0644);
  // The edit step fails ahead of the save, so the note on disk keeps its text.
  EXPECT_EQ(error_of([&] { update_frontmatter(v / "bad.md", "a", fm::FrontmatterValue{std::string("b")}); }), "Malformed frontmatter: no closing ---");
  EXPECT_EQ(testing::read_file(v / "bad.md"), "---\ntitle: T\nBody");
  // Existence is checked before the extension, so n.txt has to exist for this message to appear.
  EXPECT_EQ(error_of([&] { update_frontmatter(v / "n.txt", "a", fm::FrontmatterValue{std::string("b")}); }),
            "Frontmatter can only be updated on Markdown notes: " + (v / "n.txt"));
  EXPECT_EQ(error_of([&] { update_frontmatter(v / "none.md", "a", fm::FrontmatterValue{std::string("b")}); }), "File does not exist: " + (v / "none.md"));
}

}  // namespace
}  // namespace velto::vault
