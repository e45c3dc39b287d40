/*
 * Checks the folder operations on real temporary folders: which paths are refused and with what
 * message, and what is still on disk afterwards. A second temporary folder stands outside the
 * vault, so that links can lead to files which a delete or rename must leave alone. After refused
 * calls the tests also look at the files themselves, since the right message alone would not prove
 * that nothing was touched.
 */
#include "vault/edit/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/fs.h"
#include "testing/temp_home.h"
#include "testing/errors.h"

namespace velto::vault {
namespace {
using testing::error_of;
using testing::TempDir;

TEST(Folders, PathChecksInOrder) {
  struct Case {
    const char* path;
    const char* error;
  } cases[] = {
      {"   ", "Folder path cannot be empty"},
      {"/tmp", "Folder path must be relative to the vault root"},
      {"a/../b", "Folder path cannot escape the vault root"},
      {"..", "Folder path cannot escape the vault root"},
  };
  TempDir v;
  // The vault is empty, yet none of these says that the folder does not exist: the text of the
  // path is judged before the disk is looked at.
  for (auto& c : cases) {
    EXPECT_EQ(error_of([&] { ensure_relative_folder_path(c.path); }), c.error) << c.path;
    EXPECT_EQ(error_of([&] { delete_folder(v.path(), c.path); }), c.error) << c.path;
    EXPECT_EQ(error_of([&] { rename_folder(v.path(), c.path, "X"); }), c.error) << c.path;
  }
  // Outer blanks go, but the leading "./" stays: the path is trimmed, not normalized.
  EXPECT_EQ(ensure_relative_folder_path("  ./a/b "), "./a/b");
}

TEST(Folders, DeleteRemovesTheTreeButNeverTheRootOrAFile) {
  TempDir v;
  testing::write_file(v / "Projects/Old/a.md", "a");
  testing::write_file(v / "Projects/Old/deep/b.md", "b");
  testing::write_file(v / "note.md", "n");
  EXPECT_EQ(error_of([&] { delete_folder(v.path(), "."); }), "Folder path cannot target the vault root");
  EXPECT_EQ(error_of([&] { delete_folder(v.path(), "./"); }), "Folder path cannot target the vault root");
  // The message quotes the path as given, blanks included, while the successful delete below
  // returns it trimmed.
  EXPECT_EQ(error_of([&] { delete_folder(v.path(), " missing "); }), "Folder does not exist:  missing ");
  EXPECT_EQ(error_of([&] { delete_folder(v.path(), "note.md"); }), "Not a folder: note.md");
  EXPECT_EQ(delete_folder(v.path(), " Projects/Old "), "Projects/Old");
  EXPECT_FALSE(fs::exists(v / "Projects/Old"));
  EXPECT_TRUE(fs::exists(v / "Projects"));
  EXPECT_TRUE(fs::exists(v / "note.md"));
}

TEST(Folders, LinksNeverCarryADeleteOrRenameOutOfTheVault) {
  TempDir v, outside;
  testing::write_file(outside / "keep/precious.md", "x");
  testing::write_file(v / "inside/a.md", "a");
  ::symlink(outside.path().c_str(), (v / "escape").c_str());
  ::symlink((outside / "keep").c_str(), (v / "inside/linked").c_str());
  // The link stands in the middle of the path here and is the last component in the next case;
  // both must be caught.
  EXPECT_EQ(error_of([&] { delete_folder(v.path(), "escape/keep"); }), "Path must stay inside the active vault");
  EXPECT_EQ(error_of([&] { delete_folder(v.path(), "inside/linked"); }), "Path must stay inside the active vault");
  // A rename does not follow the last component, but the parent "escape" already resolves outside
  // the vault.
  EXPECT_EQ(error_of([&] { rename_folder(v.path(), "escape/keep", "moved"); }), "Path must stay inside the active vault");
  EXPECT_TRUE(fs::exists(outside / "keep/precious.md"));
  EXPECT_FALSE(fs::exists(outside / "moved"));
  // A link that stays inside is removed as a link; its target is kept.
  ::symlink((v / "inside").c_str(), (v / "alias").c_str());
  // The target is inside the vault, so the delete is allowed, and it takes away only the link.
  EXPECT_EQ(delete_folder(v.path(), "alias"), "alias");
  EXPECT_TRUE(fs::exists(v / "inside/a.md"));
}

TEST(Folders, RenameKeepsThePlaceAndNeverReplaces) {
  TempDir v;
  testing::write_file(v / "Projects/Old/a.md", "a");
  testing::write_file(v / "Top/b.md", "b");
  ::mkdir((v / "Empty").c_str(), 0755);
  auto r = rename_folder(v.path(), "Projects/Old", "  New ");
  EXPECT_EQ(r.old_path, "Projects/Old");
  EXPECT_EQ(r.new_path, "Projects/New");
  EXPECT_EQ(testing::read_file(v / "Projects/New/a.md"), "a");
  // Renaming to the same name succeeds and changes nothing, instead of reporting the folder as
  // already existing.
  r = rename_folder(v.path(), "Top", "Top");
  EXPECT_EQ(r.old_path, "Top");
  EXPECT_EQ(r.new_path, "Top");
  // A plain POSIX rename would replace an empty folder without an error, so this case needs an
  // empty one.
  EXPECT_EQ(error_of([&] { rename_folder(v.path(), "Top", "Empty"); }), "Folder 'Empty' already exists");
  EXPECT_EQ(error_of([&] { rename_folder(v.path(), "Top", "  "); }), "Folder name cannot be empty");
  // "a/b" would move the folder instead of renaming it; "a:b" and "x." are not valid names on
  // Windows.
  for (const char* bad : {"a/b", "a:b", "..", "x."})
    EXPECT_EQ(error_of([&] { rename_folder(v.path(), "Top", bad); }), "Invalid folder name") << bad;
  EXPECT_EQ(error_of([&] { rename_folder(v.path(), "Nope", "X"); }), "Folder does not exist: Nope");
  EXPECT_EQ(error_of([&] { rename_folder(v.path(), "Top/b.md", "X"); }), "Not a folder: Top/b.md");
  // The root exists and is a folder, so "." passes those two checks and is refused only for
  // leaving no component to rename.
  EXPECT_EQ(error_of([&] { rename_folder(v.path(), ".", "X"); }), "Folder path cannot target the vault root");
  EXPECT_TRUE(fs::exists(v / "Top/b.md"));
  EXPECT_TRUE(fs::exists(v / "Empty"));
}

}  // namespace
}  // namespace velto::vault
