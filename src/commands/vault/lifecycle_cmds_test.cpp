/*
 * Exercises whole-vault creation, repair, migration and the agent guidance commands through the
 * dispatcher, with real folders and a real git program. Each test makes a `TempHome` first and
 * then an `App`, so that `~` in the arguments leads into the temporary home. Repair and migration
 * need an active vault, which `set_active` saves beforehand; creation and the guidance commands
 * are run without one. Results are checked both in the answer and in the files or the git history
 * left behind.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "core/process.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "lib/events.h"
#include "testing/temp_home.h"
#include "vault/lifecycle/config_seed.h"
#include "vault/lifecycle/vault_list.h"

namespace velto::commands::vault {
namespace {
namespace stdfs = std::filesystem;
namespace vl = velto::vault::vault_list;
namespace cs = velto::vault::config_seed;
using json::Json;
using testing::TempHome;
using testing::read_file;
using testing::write_file;

// The members are built in declaration order: the state takes the sink and the dispatcher takes
// the state, so reordering them would use a member before it exists.
struct App {
  std::shared_ptr<lib::RecordingEventSink> sink = std::make_shared<lib::RecordingEventSink>();
  lib::AppState state{sink};
  lib::Dispatcher dispatcher{state};
  lib::Answer call(const std::string& name, Json args) { return dispatcher.call({name, std::move(args), {}}); }
  std::string error(const std::string& name, Json args) {
    auto a = call(name, std::move(args));
    EXPECT_FALSE(a.ok) << a.value.dump();
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
  }
};

// Returns standard output alone. The exit status is not looked at, so a failing git command shows
// up as a text that does not match.
std::string git_out(const std::string& dir, std::vector<std::string> args) {
  process::Spec s;
  s.program = "git";
  s.args = std::move(args);
  s.cwd = dir;
  return process::run(s).out;
}

// Replaces the stored list with this one vault and makes it active, so a second call drops the
// vault set by the first.
void set_active(const std::string& path) {
  vl::VaultList list;
  list.vaults.push_back({"V", path});
  list.active_vault = path;
  vl::save_vault_list(list);
}

TEST(LifecycleCommands, CreateEmptyVault) {
  TempHome home;
  App app;
  // The target and its parents are missing, and no vault list has been saved: creation needs
  // neither.
  auto a = app.call("create_empty_vault", {{"targetPath", "~/new/deep/V"}});
  ASSERT_TRUE(a.ok) << a.value.dump();
  auto vault = home / "new/deep/V";
  // The answer is the resolved path, so the expected value is resolved too; the temporary folder
  // may itself be reached through a symlink.
  EXPECT_EQ(a.value, stdfs::canonical(vault).string());
  // The first commit holds only .gitignore; the seeded files stay uncommitted.
  EXPECT_EQ(git_out(vault, {"show", "--name-only", "--format=%s", "HEAD"}), "Initial vault setup\n\n.gitignore\n");
  EXPECT_EQ(read_file(vault + "/AGENTS.md"), cs::managed_agents_text());
  EXPECT_EQ(read_file(vault + "/type.md"), cs::type_note_text());
  // Creation does not seed GEMINI.md, although restoring the guidance does write it.
  EXPECT_FALSE(stdfs::exists(vault + "/GEMINI.md"));
  // Reading with `--local` shows that the name was written to the new repository's own config and
  // not taken from the user's global one.
  EXPECT_EQ(git_out(vault, {"config", "--local", "user.name"}), "Velto\n");

  stdfs::create_directories(home / "empty");
  EXPECT_TRUE(app.call("create_empty_vault", {{"targetPath", home / "empty"}}).ok);
  // An empty hidden file is enough to make a folder count as not empty.
  write_file(home / "hidden/.DS_Store", "");
  write_file(home / "file", "");
  EXPECT_EQ(app.error("create_empty_vault", {{"targetPath", home / "hidden"}}), "Choose an empty folder to create a new vault");
  EXPECT_EQ(app.error("create_empty_vault", {{"targetPath", home / "file"}}), "Choose a folder path for the new vault");
}

TEST(LifecycleCommands, ActiveVaultOnlyForRepairAndMigration) {
  TempHome home;
  App app;
  write_file(home / "V/a.md", "---\nis_a: Project\n---\n");
  write_file(home / "Other/a.md", "---\nis_a: Project\n---\n");
  set_active(home / "V");
  // Both commands must refuse while V is active. The two checks after the loop confirm that the
  // refusal came before Other was migrated or seeded.
  for (auto cmd : {"repair_vault", "migrate_is_a_to_type"})
    EXPECT_EQ(app.error(cmd, {{"vaultPath", home / "Other"}}), "Vault path must match the active vault") << cmd;
  EXPECT_EQ(read_file(home / "Other/a.md"), "---\nis_a: Project\n---\n");
  EXPECT_FALSE(stdfs::exists(home / "Other/AGENTS.md"));

  auto m = app.call("migrate_is_a_to_type", {{"vaultPath", home / "V"}});
  EXPECT_EQ(m.value, 1);
  // The first note is already migrated, so repair needs a new one to work on. It uses the `Is A`
  // spelling, which must end up as `type` just like `is_a`.
  write_file(home / "V/b.md", "---\nIs A: Area\n---\n");
  auto r = app.call("repair_vault", {{"vaultPath", home / "V"}});
  EXPECT_EQ(r.value, "Vault repaired");
  EXPECT_EQ(read_file(home / "V/b.md"), "---\ntype: Area\n---\n");
  EXPECT_EQ(read_file(home / "V/.gitignore").rfind("# Velto app files (machine-specific, never commit)\n", 0), 0u);
  EXPECT_EQ(read_file(home / "V/recommendation.md"), cs::recommendation_note_text());
}

TEST(LifecycleCommands, DefaultPathAndChecks) {
  TempHome home;
  App app;
  EXPECT_EQ(app.call("get_default_vault_path", Json::object()).value, home / "Documents/Getting Started");
  // The temporary home exists, so a bare `~` answers true once it is expanded.
  EXPECT_EQ(app.call("check_vault_exists", {{"path", "~"}}).value, true);
  EXPECT_EQ(app.call("check_vault_exists", {{"path", "~/nothing"}}).value, false);
  // Blanks are not an empty target, so they do not fall back to the default path; they reach the
  // creation step and are refused there.
  EXPECT_EQ(app.error("create_getting_started_vault", {{"targetPath", "   "}}), "Target path is required");
}

TEST(GuidanceCommands, StatusAndRestore) {
  TempHome home;
  App app;
  write_file(home / "V/CLAUDE.md", "my claude rules\n");
  auto s = app.call("get_vault_ai_guidance_status", {{"vaultPath", "~/V"}});
  // A CLAUDE.md with the user's own text counts as custom. Restoring is on offer because the other
  // two files are missing.
  EXPECT_EQ(s.value.dump(), R"({"agents_state":"missing","claude_state":"custom","gemini_state":"missing","can_restore":true})");
  auto r = app.call("restore_vault_ai_guidance", {{"vaultPath", "~/V"}});
  // The custom file keeps its state and does not hold `can_restore` at true: once the missing
  // files are written, nothing is left to restore.
  EXPECT_EQ(r.value.dump(), R"({"agents_state":"managed","claude_state":"custom","gemini_state":"managed","can_restore":false})");
  EXPECT_EQ(read_file(home / "V/CLAUDE.md"), "my claude rules\n");
  // A folder named AGENTS.md makes the write fail whatever the user's permissions are. Only the
  // start of the message is compared, as the rest is the system's error text.
  stdfs::create_directories(home / "W/AGENTS.md");
  auto f = app.error("restore_vault_ai_guidance", {{"vaultPath", home / "W"}});
  EXPECT_EQ(f.rfind("Failed to write " + (home / "W/AGENTS.md") + ": ", 0), 0u) << f;
}

}  // namespace
}  // namespace velto::commands::vault
