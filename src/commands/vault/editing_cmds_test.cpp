/*
 * Runs the editing, folder, batch deletion and search commands by name through a dispatcher, on a
 * temporary home with one small vault. The fixture writes a note and saves a vault list that makes
 * this vault active, so requests may leave out `vaultPath`. Tests send JSON arguments, then
 * compare the answer and the files left on disk, since a refused command must also leave the notes
 * alone. Inside a test the calls build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include "core/fs.h"
#include "lib/dispatcher.h"
#include "testing/temp_home.h"
#include "vault/lifecycle/vault_list.h"

namespace velto::commands::vault {
namespace {
using json::Json;
using testing::TempHome;

// Member order matters: `vault` is built from `home`, and `dispatcher` holds on to `app`, so each
// must be declared after what it uses. GoogleTest makes a new fixture for each test, so no files
// carry over between tests.
struct Commands : ::testing::Test {
  TempHome home;
  lib::AppState app;
  lib::Dispatcher dispatcher{app};
  std::string vault = home / "V";

  void SetUp() override {
    testing::write_file(vault + "/a.md", "---\ntitle: A\n---\nA");
    velto::vault::vault_list::VaultList list;
    list.active_vault = vault;
    velto::vault::vault_list::save_vault_list(list);
  }
  lib::Answer call(const std::string& name, Json args) { return dispatcher.call({name, std::move(args)}); }
  // For calls that must fail: a success is recorded as a test failure, but the answer is still
  // returned so the caller's comparison prints too. A non-string answer is dumped, as
  // `get<std::string>` would throw on it.
  std::string error(const std::string& name, Json args) {
    auto a = call(name, std::move(args));
    EXPECT_FALSE(a.ok) << name;
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
  }
};

TEST_F(Commands, FrontmatterValueShapesAndArchive) {
  // The accepted shapes are numbers, booleans, null, an empty list and a list of strings. A list
  // of numbers, an object and a nested list are refused below.
  for (auto v : {Json(3), Json(2.5), Json(true), Json(nullptr), Json::array(), Json::parse(R"(["a","b"])")})
    EXPECT_TRUE(call("update_frontmatter", {{"path", vault + "/a.md"}, {"key", "k"}, {"value", v}}).ok) << v.dump();
  // The path names no file on purpose: getting the value error here proves that the value is
  // decoded before the path is checked.
  for (auto v : {Json::parse("[1]"), Json::parse(R"({"a":1})"), Json::parse(R"([["a"]])")})
    EXPECT_EQ(error("update_frontmatter", {{"path", vault + "/missing.md"}, {"key", "k"}, {"value", v}}),
              "invalid args `value` for command `update_frontmatter`: data did not match any variant of untagged enum "
              "FrontmatterValue");
  // With a valid value the same path now reaches the file check. `rfind(text, 0)` equal to 0 tests
  // for a prefix.
  EXPECT_EQ(error("update_frontmatter", {{"path", vault + "/missing.md"}, {"key", "k"}, {"value", 1}}).rfind("File does not exist", 0), 0u);
  std::string before = testing::read_file(vault + "/a.md");
  // The good path comes first, so a command that checked and wrote path by path would already have
  // changed a.md. The comparison with `before` rules that out.
  EXPECT_EQ(error("batch_archive_notes", {{"paths", {vault + "/a.md", vault + "/missing.md"}}}).rfind("File does not exist", 0), 0u);
  EXPECT_EQ(testing::read_file(vault + "/a.md"), before);
  auto a = call("batch_archive_notes", {{"paths", {vault + "/a.md"}}});
  EXPECT_EQ(a.value, 1);
  // The closing fence in the searched text shows that the new key lands at the end of the existing
  // frontmatter, not in a second block.
  EXPECT_NE(testing::read_file(vault + "/a.md").find("_archived: true\n---"), std::string::npos);
}

TEST_F(Commands, FolderCreation) {
  EXPECT_EQ(call("create_vault_folder", {{"vaultPath", vault}, {"folderName", "Projects"}, {"parentPath", ""}}).value, "Projects");
  EXPECT_TRUE(fs::exists(vault + "/Projects"));
  // Neither a1 nor b1 exists yet, so missing parents are created too. The answer is the new
  // folder's name, not its path in the vault.
  EXPECT_EQ(call("create_vault_folder", {{"vaultPath", vault}, {"folderName", "c"}, {"parentPath", "a1/b1"}}).value, "c");
  EXPECT_TRUE(fs::exists(vault + "/a1/b1/c"));
  EXPECT_EQ(error("create_vault_folder", {{"vaultPath", vault}, {"folderName", "a/b"}}), "Invalid folder name");
  // A climb out of the vault, an absolute path and a hidden folder are refused with the same
  // message.
  for (const char* parent : {"../x", "/tmp", ".hidden"})
    EXPECT_EQ(error("create_vault_folder", {{"vaultPath", vault}, {"folderName", "n"}, {"parentPath", parent}}),
              "Path must stay inside the active vault") << parent;
  // The name collides with the note from SetUp: an existing file blocks a folder of that name just
  // as a folder would.
  EXPECT_EQ(error("create_vault_folder", {{"vaultPath", vault}, {"folderName", "a.md"}}), "Folder 'a.md' already exists");
  auto r = call("rename_vault_folder", {{"vaultPath", vault}, {"folderPath", "Projects"}, {"newName", "Done"}});
  EXPECT_EQ(r.value.dump(), R"({"old_path":"Projects","new_path":"Done"})");
  testing::write_file(home / "Other/x.md", "x");
  // "Done" exists in the active vault but not in Other. The error is about the vault, so the
  // mismatch is found before the folder is looked up.
  EXPECT_EQ(error("delete_vault_folder", {{"vaultPath", home / "Other"}, {"folderPath", "Done"}}),
            "Vault path must match the active vault");
  EXPECT_TRUE(fs::exists(vault + "/Done"));
}

TEST_F(Commands, BatchDeletionChecksEveryPathFirst) {
  testing::write_file(vault + "/b.md", "b");
  testing::write_file(home / "outside.md", "o");
  // The valid path stands first and must survive, which shows that deletion starts after the last
  // path has been checked.
  EXPECT_EQ(error("batch_delete_notes_async", {{"paths", {vault + "/b.md", home / "outside.md"}}}),
            "Path must stay inside the active vault");
  EXPECT_TRUE(fs::exists(vault + "/b.md"));
  EXPECT_EQ(call("batch_delete_notes_async", {{"paths", {vault + "/b.md"}}}).value, Json::parse(R"([")" + vault + R"(/b.md"])"));
  EXPECT_FALSE(fs::exists(vault + "/b.md"));
}

TEST_F(Commands, SearchViewsAndRenames) {
  auto s = call("search_vault", {{"vaultPath", vault}, {"query", "a"}, {"mode", "keyword"}});
  ASSERT_TRUE(s.ok) << s.value.dump();
  EXPECT_EQ(s.value["results"][0]["path"], vault + "/a.md");
  EXPECT_EQ(s.value["mode"], "keyword");
  EXPECT_TRUE(call("save_view_cmd", {{"vaultPath", vault}, {"filename", "v.yml"},
                                     {"definition", {{"name", "V"}, {"filters", {{"all", Json::array()}}}}}}).ok);
  EXPECT_EQ(call("list_views", {{"vaultPath", vault}}).value[0]["filename"], "v.yml");
  auto r = call("rename_note", {{"vaultPath", vault}, {"oldPath", vault + "/a.md"}, {"newTitle", "B"}});
  // The title "B" gives the file name b.md, and the later calls must use that path. No other note
  // links to the renamed one, so both counters are 0.
  EXPECT_EQ(r.value.dump(), R"({"new_path":")" + vault + R"(/b.md","updated_files":0,"failed_updates":0})");
  // The note already has a real title, so there is nothing to rename and the answer is null.
  EXPECT_TRUE(call("auto_rename_untitled", {{"vaultPath", vault}, {"notePath", vault + "/b.md"}}).value.is_null());
  EXPECT_EQ(call("detect_renames", {{"vaultPath", vault}}).value, Json::array());
  EXPECT_EQ(call("sync_note_title", {{"path", vault + "/b.md"}}).value, false);
}

}  // namespace
}  // namespace velto::commands::vault
