#include "git/status.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/git_vault.h"
#include "testing/errors.h"

namespace velto::git::status {
namespace {
using testing::error_of;

using testing::GitVault;

const ModifiedFile* find(const std::vector<ModifiedFile>& files, const std::string& rel) {
  for (const auto& f : files)
    if (f.relative_path == rel) return &f;
  return nullptr;
}

TEST(ModifiedFiles, ListsNotesWithStatusAndLineCounts) {
  GitVault v;
  v.write("mod.md", "a\nb\nc\n");
  v.write("gone.md", "x\ny\n");
  v.write("old.md", "same\ncontent\nhere\n");
  v.write("pic.md", std::string("\0\1\2bin", 6));
  v.write("image.png", "png");
  v.git({"add", "-A"});
  v.git({"commit", "-q", "-m", "base"});

  v.write("mod.md", "a\nB\nc\nd\n");
  std::filesystem::remove(v / "gone.md");
  v.git({"mv", "old.md", "new name.md"});
  v.write("staged.md", "s\n");
  v.git({"add", "staged.md"});
  v.write("fresh.md", "1\n2\n3");
  v.write("empty.md", "");
  v.write("latin1.md", "caf\xe9\n");
  v.write("note \"quoted\".md", "q\n");
  v.write("pic.md", std::string("\0\3\4bin", 6));
  v.write("image.png", "changed");

  auto files = get_modified_files(v.path());
  struct Want {
    const char* rel;
    const char* status;
    std::optional<std::uint64_t> added, deleted;
    bool binary;
  };
  const Want wants[] = {
      {"mod.md", "modified", 2, 1, false},
      {"gone.md", "deleted", 0, 2, false},
      {"new name.md", "renamed", 0, 0, false},
      {"staged.md", "added", 1, 0, false},
      {"fresh.md", "untracked", 3, std::nullopt, false},
      {"empty.md", "untracked", 0, std::nullopt, false},
      {"latin1.md", "untracked", std::nullopt, std::nullopt, false},
      {"note \"quoted\".md", "untracked", 1, std::nullopt, false},
      {"pic.md", "modified", std::nullopt, std::nullopt, true},
  };
  for (const auto& w : wants) {
    auto* f = find(files, w.rel);
    ASSERT_NE(f, nullptr) << w.rel;
    EXPECT_EQ(f->status, w.status) << w.rel;
    EXPECT_EQ(f->added_lines, w.added) << w.rel;
    EXPECT_EQ(f->deleted_lines, w.deleted) << w.rel;
    EXPECT_EQ(f->binary, w.binary) << w.rel;
    EXPECT_EQ(f->path, v / w.rel);
  }
  EXPECT_EQ(files.size(), std::size(wants));  // image.png and old.md are not listed
  EXPECT_EQ(to_json(files[0]).dump().substr(0, 9), "{\"path\":\"");
}

TEST(ModifiedFiles, RepositoryWithoutCommitsHasNoCountsForTrackedFiles) {
  GitVault v;
  v.write("a.md", "1\n2\n");
  v.git({"add", "a.md"});
  v.write("b.md", "1\n");
  auto files = get_modified_files(v.path());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].status, "added");
  EXPECT_EQ(files[0].added_lines, std::nullopt);
  EXPECT_EQ(files[1].status, "untracked");
  EXPECT_EQ(files[1].added_lines, 1u);
}

TEST(Numstat, ParsesCountsAndBinaryMarks) {
  auto e = parse_numstat_line("3\t+1\t a.md ");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->added, 3u);
  EXPECT_EQ(e->deleted, 1u);
  EXPECT_EQ(e->path, "a.md");
  auto b = parse_numstat_line("-\t-\tpic.md");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->binary);
  EXPECT_EQ(b->added, std::nullopt);
  EXPECT_FALSE(parse_numstat_line("1\t2"));
}

class Discard : public ::testing::Test {
 protected:
  void SetUp() override {
    v.write("a.md", "a\n");
    v.write("b.md", "b\n");
    v.write("dir/c.md", "c\n");
    v.git({"add", "-A"});
    v.git({"commit", "-q", "-m", "base"});
  }
  GitVault v;
};

TEST_F(Discard, RestoresModifiedDeletedAndStagedFilesAndDeletesUntrackedOnes) {
  v.write("a.md", "changed\n");
  v.git({"add", "a.md"});
  v.write("a.md", "changed again\n");
  std::filesystem::remove(v / "dir/c.md");
  v.write("new.md", "n\n");
  discard_file_changes(v.path(), "a.md");
  discard_file_changes(v.path(), "dir/c.md");
  discard_file_changes(v.path(), "new.md");
  discard_file_changes(v.path(), "b.md");  // unchanged: nothing to do, no error
  EXPECT_EQ(v.read("a.md"), "a\n");
  EXPECT_EQ(v.read("dir/c.md"), "c\n");
  EXPECT_FALSE(std::filesystem::exists(v / "new.md"));
  EXPECT_EQ(v.git({"status", "--porcelain"}), "");
}

TEST_F(Discard, RefusesAnythingButOneFileInsideTheVault) {
  v.write("a.md", "changed a\n");
  v.write("b.md", "changed b\n");
  v.write("dir/c.md", "changed c\n");
  std::filesystem::create_symlink("/etc/hostname", v / "link.md");
  const std::pair<const char*, const char*> refused[] = {
      {".", "File path must name a single file in the vault"},
      {"./", "File path must name a single file in the vault"},
      {"dir", "File path must name a single file in the vault"},
      {"", "File path must be relative to the vault"},
      {"../vault/a.md", "File path is outside the vault"},
      {"link.md", "File path is outside the vault"},
  };
  for (auto [path, message] : refused) EXPECT_EQ(error_of([&] { discard_file_changes(v.path(), path); }), message) << path;
  EXPECT_EQ(error_of([&] { discard_file_changes(v.path(), v / "a.md"); }), "File path must be relative to the vault");
  // Patterns are file names, not globs: nothing named "*" or "*.md" exists, so git refuses.
  for (const char* pattern : {"*", "*.md", ":(glob)*.md"})
    EXPECT_EQ(error_of([&] { discard_file_changes(v.path(), pattern); }).rfind("git checkout failed: ", 0), 0u)
        << pattern;
  EXPECT_EQ(v.read("a.md"), "changed a\n");
  EXPECT_EQ(v.read("b.md"), "changed b\n");
  EXPECT_EQ(v.read("dir/c.md"), "changed c\n");
}

}  // namespace
}  // namespace velto::git::status
