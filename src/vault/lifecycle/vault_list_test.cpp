/*
 * Runs loading and saving of the vault list against a temporary home. A table feeds stored texts
 * in old, current and broken forms and compares either the exact bytes written back or the start
 * of the error. The other cases cover a missing file and the move from the data folder to the
 * config folder.
 */
#include "vault/lifecycle/vault_list.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/temp_home.h"

namespace velto::vault::vault_list {
namespace {
using testing::TempHome;

// Gives "" when loading succeeds, so an expected error prefix then fails to match.
std::string load_error() {
  try {
    load_vault_list();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "";
}

TEST(VaultList, MissingFileIsEmptyAndCreatesNothing) {
  TempHome home;
  auto l = load_vault_list();
  EXPECT_TRUE(l.vaults.empty());
  EXPECT_FALSE(l.active_vault);
  // Loading alone must not create the folder; that is left to saving.
  EXPECT_FALSE(std::filesystem::exists(home / ".config/com.velto.com"));
}

TEST(VaultList, ReadsOlderFormsAndWritesTheExactForm) {
  TempHome home;
  const std::string file = home / ".config/com.velto.com/vaults.json";
  struct Case {
    const char* stored;
    const char* written;  // after load + save; empty when loading fails
    const char* error = "";
  } cases[] = {
      {R"({"vaults":[]})", "{\n  \"vaults\": [],\n  \"active_vault\": null,\n  \"hidden_defaults\": []\n}"},
      {R"({"vaults":[{"label":"A","path":"~/A","extra":1}],"active_vault":"/x","junk":true})",
       "{\n  \"vaults\": [\n    {\n      \"label\": \"A\",\n      \"path\": \"~/A\"\n    }\n  ],\n"
       "  \"active_vault\": \"/x\",\n  \"hidden_defaults\": []\n}"},
      {R"([[["A","/a"]],null])",
       "{\n  \"vaults\": [\n    {\n      \"label\": \"A\",\n      \"path\": \"/a\"\n    }\n  ],\n"
       "  \"active_vault\": null,\n  \"hidden_defaults\": []\n}"},
      {R"([[],"/b",["/g"]])", "{\n  \"vaults\": [],\n  \"active_vault\": \"/b\",\n  \"hidden_defaults\": [\n    \"/g\"\n  ]\n}"},
      {R"({"active_vault":null})", "", "Failed to parse vault list: missing field `vaults`"},
      {R"({"vaults":[{"label":"A"}]})", "", "Failed to parse vault list: missing field `path`"},
      {"", "", "Failed to parse vault list: "},
      {R"({"vaults":[],"vaults":[]})", "", "Failed to parse vault list: "},
  };
  for (const auto& c : cases) {
    testing::write_file(file, c.stored);
    if (*c.written) {
      save_vault_list(load_vault_list());
      EXPECT_EQ(testing::read_file(file), c.written) << c.stored;
    } else {
      // Just the start is compared, because the rest of a syntax error is the JSON parser's
      // wording.
      EXPECT_EQ(load_error().rfind(c.error, 0), 0u) << c.stored << " -> " << load_error();
    }
  }
}

TEST(VaultList, FallsBackToTheDataFolderAndSavesToTheConfigFolder) {
  TempHome home;
  // No config file exists yet, so the load falls back to this one; after the save the config file
  // takes precedence, hence "/new".
  testing::write_file(home / ".local/share/com.velto.com/vaults.json", R"({"vaults":[],"active_vault":"/old"})");
  EXPECT_EQ(load_vault_list().active_vault, "/old");
  VaultList l;
  l.active_vault = "/new";
  save_vault_list(l);
  EXPECT_EQ(load_vault_list().active_vault, "/new");
  EXPECT_TRUE(std::filesystem::exists(home / ".config/com.velto.com/vaults.json"));
}

}  // namespace
}  // namespace velto::vault::vault_list
