// The vault commands through the real dispatcher.
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "testing/temp_home.h"
#include "testing/vault_fixture.h"
#include "commands/vault/asset_scope.h"
#include "settings/settings.h"
#include "vault/index/cache.h"
#include "vault/lifecycle/vault_list.h"

namespace velto::commands::vault {
namespace {
using json::Json;
using testing::TempHome;

// Runs during static initialisation, before the first test, so code that reads SHELL finds /bin/sh
// instead of the developer's own shell. The comma expression gives the variable its value.
const bool kFastLoginShell = (::setenv("SHELL", "/bin/sh", 1), true);

// Two known vaults, of which V is active, so that tests can also ask for a vault that is listed
// but not active. The list uses `~` paths while `vault` is absolute, which makes the commands
// expand the stored form. `home` must stay the first member, as `vault` is built from it.
struct Fixture {
  TempHome home;
  lib::AppState app;
  lib::Dispatcher d{app};
  std::string vault = home / "V";

  Fixture() {
    testing::write_file(vault + "/notes/a.md", "# A\nbody");
    testing::write_file(home / "Other/o.md", "# O");
    velto::vault::vault_list::VaultList l;
    l.vaults = {{"V", "~/V"}, {"Other", "~/Other"}};
    l.active_vault = "~/V";
    velto::vault::vault_list::save_vault_list(l);
  }
  lib::Answer call(const std::string& name, Json args) { return d.call({name, std::move(args), {}}); }
  // Returns the error text of a call that must fail; an unexpected success is recorded with its
  // answer.
  std::string error(const std::string& name, Json args) {
    auto a = call(name, std::move(args));
    EXPECT_FALSE(a.ok) << name << " " << a.value.dump();
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
  }
};

TEST(VaultCommands, NoteFilesThroughTheBoundary) {
  Fixture f;
  auto r = f.call("get_note_content", {{"path", "notes/a.md"}});
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(r.value, "# A\nbody");
  // Neither folder exists yet, so saving must create both. The CRLF must come back unchanged, and
  // the two validations below tell it apart from a plain LF.
  EXPECT_TRUE(f.call("save_note_content", {{"path", "new/deep/n.md"}, {"content", "x\r\n"}}).ok);
  EXPECT_EQ(testing::read_file(f.vault + "/new/deep/n.md"), "x\r\n");
  EXPECT_EQ(f.call("validate_note_content", {{"path", "new/deep/n.md"}, {"content", "x\r\n"}}).value, true);
  EXPECT_EQ(f.call("validate_note_content", {{"path", "new/deep/n.md"}, {"content", "x\n"}}).value, false);
  // The content is empty on purpose: creating over an existing note must not wipe it.
  EXPECT_EQ(f.error("create_note_content", {{"path", "notes/a.md"}, {"content", ""}}),
            "File already exists: " + f.vault + "/notes/a.md");
  ::symlink((f.home / "Other").c_str(), (f.vault + "/escape").c_str());
  // `escape` is a symlink inside the vault that leads to Other, so a check on the text of the path
  // alone would accept it.
  EXPECT_EQ(f.error("get_note_content", {{"path", "escape/o.md"}}), "Path must stay inside the active vault");
  // Here the file does not exist yet, so the check has to resolve its parent folder to see where
  // the write would land.
  EXPECT_EQ(f.error("save_note_content", {{"path", "escape/new.md"}, {"content", "x"}}),
            "Path must stay inside the active vault");
  // Other is in the vault list, but being listed is not enough while V is the active vault.
  EXPECT_EQ(f.error("get_note_content", {{"path", "o.md"}, {"vaultPath", f.home / "Other"}}),
            "Vault path must match the active vault");
  EXPECT_EQ(f.error("get_note_content", {{"path", "missing.md"}}), "File does not exist");
  // The byte e9 with nothing after it is an incomplete UTF-8 sequence, so the note is refused
  // instead of being returned altered.
  testing::write_file(f.vault + "/latin.md", "caf\xe9");
  EXPECT_EQ(f.error("get_note_content", {{"path", "latin.md"}}), "File is not valid UTF-8 text: " + f.vault + "/latin.md");
}

TEST(VaultCommands, APathHoldingANulByteNamesNoFile) {
  // Cut at the NUL each of these would name notes/a.md (or the vault): nothing may touch it.
  Fixture f;
  using namespace std::string_literals;
  // The `s` suffix keeps the NUL byte. A std::string made from the plain literal would stop at it
  // and be empty, and the cases would test nothing.
  const std::string nul = "\0"s;
  // Gives the real vault an address, so a vault path cut at the NUL would return it. The expected
  // answer without an address shows that this file was not read.
  testing::write_file(f.vault + "/_velto/identity.signed.json", R"({"address":"a@v"})");
  struct Case {
    const char* command;
    Json args;
    std::string error;  // empty: the answer is null
  };
  const std::string outside = "Path must stay inside the active vault";
  // Commands that need an existing note answer "File does not exist"; saving and creating, which
  // accept new paths, answer with the boundary error. Cut at the NUL, the save case would
  // overwrite a.md and the create case would add n.md.
  const std::vector<Case> cases = {
      {"delete_note", {{"path", "notes/a.md" + nul + "/../x.md"}}, "File does not exist"},
      {"batch_delete_notes", {{"paths", Json::array({"notes/a.md" + nul + "x"})}}, "File does not exist"},
      {"get_note_content", {{"path", "notes/a.md" + nul + ".bak"}}, "File does not exist"},
      {"save_note_content", {{"path", "notes/a.md" + nul + ".bak"}, {"content", "lost"}}, outside},
      {"create_note_content", {{"path", "notes/n.md" + nul + "x"}, {"content", "x"}}, outside},
      {"rename_note", {{"vaultPath", f.vault}, {"oldPath", "notes/a.md" + nul + "x"}, {"newTitle", "Z"}},
       "File does not exist"},
      {"rename_note_filename",
       {{"vaultPath", f.vault}, {"oldPath", "notes/a.md" + nul + "x"}, {"newFilenameStem", "z"}},
       "File does not exist"},
      {"get_note_content", {{"path", "notes/a.md"}, {"vaultPath", f.vault + nul + "x"}},
       "Active vault is not available"},
      {"create_empty_vault", {{"targetPath", f.home / "E" + nul + "/new"}},
       "Failed to inspect target folder: Invalid argument (os error 22)"},
      {"read_velto_address", {{"vaultPath", f.vault + nul + "/elsewhere"}}, ""},
      {"read_velto_identity_summary", {{"vaultPath", f.vault + nul + "/elsewhere"}}, ""},
  };
  for (const auto& c : cases) {
    auto a = f.call(c.command, c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(a.ok) << c.command << " " << a.value.dump();
      // The two identity reads succeed either with null or with an object whose address is null,
      // and both forms are accepted.
      EXPECT_TRUE(a.value.is_null() || a.value["address"].is_null()) << c.command << " " << a.value.dump();
    } else {
      EXPECT_FALSE(a.ok) << c.command;
      EXPECT_EQ(a.value, c.error) << c.command;
    }
  }
  EXPECT_EQ(testing::read_file(f.vault + "/notes/a.md"), "# A\nbody");
  // Still exactly one entry in notes: no n.md was created and no renamed copy was left beside
  // a.md.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.vault + "/notes"), {}), 1);
  EXPECT_FALSE(std::filesystem::exists(f.home / "E"));  // create_empty_vault made nothing
}

TEST(VaultCommands, ListingReloadFoldersAndOneEntry) {
  Fixture f;
  // The ignored note exists on disk, and the folder is a git repository with a commit, so the two
  // listings can differ by the hide setting alone.
  testing::write_file(f.vault + "/.gitignore", "private/\n");
  testing::write_file(f.vault + "/private/p.md", "# P");
  testing::git_in(f.vault, {"init", "-q"});
  testing::commit_all(f.vault, "1", "2024-01-01T00:00:00Z");
  auto list = f.call("list_vault", {{"path", "~/V"}});
  ASSERT_TRUE(list.ok) << list.value;
  ASSERT_EQ(list.value.size(), 1u);  // private/p.md hidden by default
  EXPECT_EQ(list.value[0]["title"], "A");
  EXPECT_EQ(list.value[0]["path"], f.vault + "/notes/a.md");
  settings::Settings s;
  s.hide_gitignored_files = false;
  settings::save_settings(s);
  // The vault is unchanged since the first call, so the ignored note must still be known even
  // though that listing left it out.
  EXPECT_EQ(f.call("list_vault", {{"path", "~/V"}}).value.size(), 2u);
  // Hidden again when answered from the unchanged cache.
  s.hide_gitignored_files = true;
  settings::save_settings(s);
  auto hidden = f.call("list_vault", {{"path", "~/V"}});
  ASSERT_EQ(hidden.value.size(), 1u);
  // The remaining entry must equal the one from the first listing, whichever route produced its
  // text.
  EXPECT_EQ(hidden.value[0], list.value[0]);
  s.hide_gitignored_files = false;
  settings::save_settings(s);
  auto reload = f.call("reload_vault", {{"path", "~/V"}});
  ASSERT_TRUE(reload.ok) << reload.value;
  // Removing the cache must not change the result: with hiding off the new scan finds both notes.
  EXPECT_EQ(reload.value.size(), 2u);
  EXPECT_FALSE(f.app.asset_scope.roots.empty());
  // The scope step is the first to fail for a missing folder, so its message is the one seen. The
  // rest of the text is not compared.
  EXPECT_EQ(f.error("reload_vault", {{"path", "~/Nope"}}).rfind("Failed to resolve asset scope for ", 0), 0u);

  auto folders = f.call("list_vault_folders", {{"path", "~/V"}});
  ASSERT_TRUE(folders.ok);
  EXPECT_EQ(folders.value.size(), 2u);  // notes, private (not hidden now)
  EXPECT_EQ(f.error("list_vault_folders", {{"path", "~/V/notes/a.md"}}), "Not a directory: " + f.vault + "/notes/a.md");

  // A relative path has no vault to infer and is looked up in the active one.
  auto one = f.call("reload_vault_entry", {{"path", "notes/a.md"}});
  ASSERT_TRUE(one.ok) << one.value;
  EXPECT_EQ(one.value["title"], "A");
  // The path lies in a listed vault, so Other is inferred and then refused because V is active.
  EXPECT_EQ(f.error("reload_vault_entry", {{"path", f.home / "Other/o.md"}}), "Vault path must match the active vault");
  // No vault is inferred for a missing file, so the active one is used and the error is about the
  // file.
  EXPECT_EQ(f.error("reload_vault_entry", {{"path", f.vault + "/none.md"}}), "File does not exist");
}

TEST(VaultCommands, VaultListAndAssetScope) {
  Fixture f;
  auto l = f.call("load_vault_list", Json::object());
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.value["active_vault"], "~/V");
  // The saved list has no `active_vault`; it loads back as null, and commands that rely on the
  // active vault then fail.
  EXPECT_TRUE(f.call("save_vault_list", {{"list", {{"vaults", Json::array()}}}}).ok);
  EXPECT_TRUE(f.call("load_vault_list", Json::object()).value["active_vault"].is_null());
  EXPECT_EQ(f.error("get_note_content", {{"path", "notes/a.md"}}), "No active vault selected");
  // No vault is active at this point, and the explicit `vaultPath` is accepted. The scope then
  // covers files in V but not those in Other.
  EXPECT_TRUE(f.call("sync_vault_asset_scope_for_window", {{"vaultPath", f.vault}}).ok);
  EXPECT_TRUE(asset_scope_allows(f.app, f.vault + "/notes/a.md"));
  EXPECT_FALSE(asset_scope_allows(f.app, f.home / "Other/o.md"));
}

}  // namespace
}  // namespace velto::commands::vault
