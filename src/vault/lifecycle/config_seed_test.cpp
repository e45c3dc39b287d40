/*
 * Checks seeding, syncing, status, migration and repair against real files in a temporary vault.
 * Cases put chosen bytes on disk, call the public functions and compare the resulting file
 * contents or the dumped status. Table cases each get a fresh vault, so what one leaves behind
 * cannot influence the next. Besides the final contents, the tests check that unchanged files are
 * not rewritten and that a failed write leaves the old bytes in place.
 */
#include "vault/lifecycle/config_seed.h"

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/failing_writes.h"
#include "testing/temp_home.h"
#include "testing/errors.h"

namespace velto::vault::config_seed {
namespace {
using testing::error_of;
namespace stdfs = std::filesystem;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Compares the status as dumped JSON, so key names, key order and state words are checked along
// with the classification.
std::string status_json(const std::string& vault) { return to_json(build_ai_guidance_status(vault)).dump(); }

TEST(ConfigSeed, ManagedTextsAreRecognisable) {
  const auto& a = managed_agents_text();
  // rfind with position 0 can match just at the start, so a result of 0 means the text begins with
  // this header.
  EXPECT_EQ(a.rfind("---\ntype: Note\n_organized: true\n---\n\n# AGENTS.md — Velto Vault\n", 0), 0u);
  EXPECT_NE(a.find(kSourceCodeUrl), std::string::npos);
  EXPECT_NE(a.find("## Views"), std::string::npos);
  // This sentence and the Views heading together also fit the rule for an older layout, so the
  // managed text depends on its mark being tested before that rule.
  EXPECT_NE(a.find("- Do not create JSON view files or `.view.json` filenames."), std::string::npos);
  EXPECT_NE(a.find("Legacy `title:` frontmatter is still read as a fallback when a note has no H1, but do not add it to new notes."),
            std::string::npos);
  EXPECT_TRUE(matches_claude_shim(claude_shim_text()));
  EXPECT_TRUE(matches_gemini_shim(gemini_shim_text()));
  // The two shims differ in the tool they name, and neither recogniser should accept the other's
  // file as its own.
  EXPECT_FALSE(matches_gemini_shim(claude_shim_text()));
}

// The refresh rule for AGENTS.md: what a sync does to each kind of existing text.
TEST(ConfigSeed, AgentsRefreshRuleTable) {
  const auto& managed = managed_agents_text();
  auto edited = managed;
  // The edit leaves the line with the source link intact, so the copy still carries the managed
  // mark while its bytes differ. That is the combination that must be kept.
  edited.replace(edited.find("Update `AGENTS.md` only when asked to."), 5, "Change");
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    bool refreshed;
  } cases[] = {
      {"missing", std::nullopt, true},
      {"empty", "", true},
      {"white space", " \n\t\n", true},
      {"managed", managed, false},  // already right: nothing to write
      {"mentions the old place", "# Rules\nSee config/agents.md for the rules.\n", true},
      {"earlier layout: title rule", "# Agents\nDo not add `title:` frontmatter.\n", true},
      {"earlier layout: JSON views", "# Agents\n## Views\nViews are `views/*.view.json` files.\n", true},
      {"earlier layout: json fence", "## Views\n```json\n{}\n```\n", true},
      {"earlier layout: aliases",
       "# AGENTS.md — Velto Vault\nLegacy `title:` frontmatter is still read as a fallback.\n"
       "Velto still understands legacy aliases such as `Is A`.\n",
       true},
      {"views section without JSON", "## Views\nYAML only.\n", false},
      {"user text", "# My own agent rules\nBe brief.\n", false},
      {"edited copy of the managed text", edited, false},
  };
  for (const auto& c : cases) {
    TempDir vault;
    auto path = vault / "AGENTS.md";
    if (c.before) write_file(path, *c.before);
    bool wrote = sync_required_ai_guidance_files(vault.path());
    // The || binds tighter than the ?:, so managed text is expected when the case is refreshed or
    // was managed from the start. Otherwise the old text is expected, and reading before is then
    // valid because the one case without a file is marked as refreshed.
    EXPECT_EQ(read_file(path), c.refreshed || (c.before && *c.before == managed) ? managed : *c.before) << c.name;
    // After a sync just two outcomes remain: replaceable texts have become managed, and whatever
    // was kept is custom.
    auto state = build_ai_guidance_status(vault.path()).agents_state;
    EXPECT_EQ(state, c.refreshed || (c.before && *c.before == managed) ? AiGuidanceFileState::Managed : AiGuidanceFileState::Custom)
        << c.name;
    (void)wrote;
  }
}

// Takes the status without any sync, so the missing and broken states, which a sync would clear,
// can be seen.
TEST(ConfigSeed, StatusClassifiesEachFileBeforeSync) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> setup;
    std::string expect;
  } cases[] = {
      {"nothing", [](const TempDir&) {},
       R"({"agents_state":"missing","claude_state":"missing","gemini_state":"missing","can_restore":true})"},
      {"all managed",
       [](const TempDir& v) {
         write_file(v / "AGENTS.md", managed_agents_text());
         // The shims are compared after trimming, so the old one-line form with stray blanks, and
         // the Gemini text with extra newlines, count as managed. AGENTS.md gets no such leeway
         // and is written here byte for byte.
         write_file(v / "CLAUDE.md", "\n  @AGENTS.md \n");
         write_file(v / "GEMINI.md", "\n\n" + gemini_shim_text() + "\n\n");
       },
       R"({"agents_state":"managed","claude_state":"managed","gemini_state":"managed","can_restore":false})"},
      {"broken: empty, earlier, white space",
       [](const TempDir& v) {
         // Three kinds of blank file: zero bytes, spaces with a newline, and a tab. Each exists,
         // so it is not missing, but holds no user text and can be restored.
         write_file(v / "AGENTS.md", "");
         write_file(v / "CLAUDE.md", "  \n");
         write_file(v / "GEMINI.md", "\t");
       },
       R"({"agents_state":"broken","claude_state":"broken","gemini_state":"broken","can_restore":true})"},
      {"custom",
       [](const TempDir& v) {
         write_file(v / "AGENTS.md", "mine\n");
         // Starts like a shim, but the added line makes the whole text differ from each known one,
         // so it belongs to the user.
         write_file(v / "CLAUDE.md", "@AGENTS.md\n\nAlso read HOUSE.md.\n");
         auto g = gemini_shim_text();
         // Changing one word is enough to turn the Gemini shim into a custom file.
         g.replace(g.find("only"), 4, "just");
         write_file(v / "GEMINI.md", g);
       },
       R"({"agents_state":"custom","claude_state":"custom","gemini_state":"custom","can_restore":false})"},
      {"a folder named AGENTS.md", [](const TempDir& v) { stdfs::create_directories(v / "AGENTS.md"); },
       R"({"agents_state":"broken","claude_state":"missing","gemini_state":"missing","can_restore":true})"},
  };
  for (const auto& c : cases) {
    TempDir vault;
    c.setup(vault);
    EXPECT_EQ(status_json(vault.path()), c.expect) << c.name;
  }
}

TEST(ConfigSeed, SeedingThenRestore) {
  TempDir vault;
  seed_config_files(vault.path());
  EXPECT_EQ(read_file(vault / "AGENTS.md"), managed_agents_text());
  EXPECT_EQ(read_file(vault / "CLAUDE.md"), claude_shim_text());
  EXPECT_EQ(read_file(vault / "type.md"), type_note_text());
  EXPECT_EQ(read_file(vault / "note.md"), note_note_text());
  EXPECT_EQ(read_file(vault / "mission.md"), mission_note_text());
  EXPECT_EQ(read_file(vault / "recommendation.md"), recommendation_note_text());
  // Seeding covers the required files and the type notes, so the status below still offers a
  // restore because of GEMINI.md alone.
  EXPECT_FALSE(stdfs::exists(vault / "GEMINI.md"));
  EXPECT_EQ(status_json(vault.path()),
            R"({"agents_state":"managed","claude_state":"managed","gemini_state":"missing","can_restore":true})");

  // AGENTS.md and CLAUDE.md are already right, so this true result comes from the GEMINI.md write
  // and shows that it is carried into the return value.
  EXPECT_TRUE(sync_all_ai_guidance_files(vault.path()));
  EXPECT_EQ(read_file(vault / "GEMINI.md"), gemini_shim_text());
  EXPECT_EQ(status_json(vault.path()),
            R"({"agents_state":"managed","claude_state":"managed","gemini_state":"managed","can_restore":false})");
  // Nothing left to do: a second restore writes nothing.
  EXPECT_FALSE(sync_all_ai_guidance_files(vault.path()));
}

TEST(ConfigSeed, UnchangedFilesAreNotRewritten) {
  TempDir vault;
  seed_config_files(vault.path());
  sync_all_ai_guidance_files(vault.path());
  // Backdating the files exposes a rewrite with identical bytes, which a comparison of contents
  // would miss: a write would move the modification time away from 1000000000.
  struct utimbuf old {1000000000, 1000000000};
  for (auto f : {"AGENTS.md", "CLAUDE.md", "GEMINI.md", "type.md"}) ::utime((vault / f).c_str(), &old);
  // Seeding, full sync and repair are run in turn, since each reaches the files through its own
  // path and each must leave them alone.
  seed_config_files(vault.path());
  sync_all_ai_guidance_files(vault.path());
  repair_config_files(vault.path());
  for (auto f : {"AGENTS.md", "CLAUDE.md", "GEMINI.md", "type.md"}) {
    struct stat st {};
    ASSERT_EQ(::stat((vault / f).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000) << f;
  }
}

TEST(ConfigSeed, ShimsAndTypeNotes) {
  TempDir vault;
  write_file(vault / "CLAUDE.md", "  @AGENTS.md\n");       // earliest shim: refreshed
  write_file(vault / "GEMINI.md", "my gemini notes\n");    // custom: kept
  write_file(vault / "type.md", "");                       // empty: rewritten
  write_file(vault / "note.md", "x");                      // one byte: kept
  sync_all_ai_guidance_files(vault.path());
  // Seeding fills in the type notes. The guidance files were settled by the sync before it, so
  // this call has nothing to change there.
  seed_config_files(vault.path());
  EXPECT_EQ(read_file(vault / "CLAUDE.md"), claude_shim_text());
  EXPECT_EQ(read_file(vault / "GEMINI.md"), "my gemini notes\n");
  EXPECT_EQ(read_file(vault / "type.md"), type_note_text());
  EXPECT_EQ(read_file(vault / "note.md"), "x");
}

TEST(ConfigSeed, LegacyAgentsFile) {
  {  // A user text with no AGENTS.md: moved to the root and kept as it is.
    TempDir vault;
    write_file(vault / "config/agents.md", "# House rules\nBe kind.\n");
    // The text is moved first and then meets the required sync, which does not recognise it and so
    // keeps it. With its one file gone, config/ is removed too.
    migrate_agents_md(vault.path());
    EXPECT_EQ(read_file(vault / "AGENTS.md"), "# House rules\nBe kind.\n");
    EXPECT_FALSE(stdfs::exists(vault / "config"));
  }
  {  // A legacy text that is itself replaceable ends as the managed text.
    TempDir vault;
    write_file(vault / "config/agents.md", "See config/agents.md\n");
    // The moved text contains the phrase that marks a pointer file, so the sync in the same call
    // replaces it with the managed text.
    migrate_agents_md(vault.path());
    EXPECT_EQ(read_file(vault / "AGENTS.md"), managed_agents_text());
    EXPECT_FALSE(stdfs::exists(vault / "config"));
  }
  {  // A custom AGENTS.md already there: both user texts are kept.
    TempDir vault;
    write_file(vault / "AGENTS.md", "mine\n");
    write_file(vault / "config/agents.md", "older mine\n");
    migrate_agents_md(vault.path());
    EXPECT_EQ(read_file(vault / "AGENTS.md"), "mine\n");
    EXPECT_EQ(read_file(vault / "config/agents.md"), "older mine\n");
    // Repair lets errors through, so its normal return shows that a blocked migration is not
    // treated as a failure.
    EXPECT_EQ(repair_config_files(vault.path()), "Config files repaired");
    EXPECT_EQ(read_file(vault / "config/agents.md"), "older mine\n");
  }
  {  // An empty legacy file is removed; config/ holding a hidden file stays.
    TempDir vault;
    write_file(vault / "config/agents.md", "");
    write_file(vault / "config/.keep", "");
    // Nothing was copied, hence false, but the empty file was removed, hence true. AGENTS.md is
    // not created by this step.
    EXPECT_EQ(migrate_legacy_agents_file(vault / "AGENTS.md", vault / "config/agents.md"), std::make_pair(false, true));
    EXPECT_FALSE(cleanup_empty_config_dir(vault.path()));
    EXPECT_TRUE(stdfs::exists(vault / "config/.keep"));
  }
}

TEST(ConfigSeed, WriteFailuresAreReported) {
  TempDir vault;
  // A folder in the file's place reads as empty and so counts as replaceable, which takes the sync
  // as far as a write that must fail.
  stdfs::create_directories(vault / "AGENTS.md");
  auto msg = error_of([&] { sync_all_ai_guidance_files(vault.path()); });
  // Just the prefix is compared, because the rest of the message is the system's error text.
  EXPECT_EQ(msg.rfind("Failed to write " + (vault / "AGENTS.md") + ": ", 0), 0u) << msg;
  EXPECT_FALSE(stdfs::exists(vault / "CLAUDE.md"));  // the first failure stops the sync
  EXPECT_EQ(error_of([&] { repair_config_files(vault.path()); }).rfind("Failed to write ", 0), 0u);
  // The failure on AGENTS.md is dropped inside, and the type notes are written in a separate step,
  // so type.md still appears.
  seed_config_files(vault.path());  // never fails; goes on with the type notes
  EXPECT_TRUE(stdfs::exists(vault / "type.md"));
}

TEST(ConfigSeed, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  struct Case {
    const char* file;
    std::string before;
    std::function<void(const std::string&)> run;
    // A reference is enough because the expected texts are namespace-level strings that live
    // through the whole test run.
    const std::string& after;  // what a run without failures writes
  } cases[] = {
      {"AGENTS.md", "See config/agents.md\n", [](const std::string& v) { sync_all_ai_guidance_files(v); },
       managed_agents_text()},
      {"type.md", "", [](const std::string& v) { seed_config_files(v); }, type_note_text()},
  };
  for (const auto& c : cases) {
    TempDir vault;
    write_file(vault / c.file, c.before);
    // Writes stop 8 bytes into any file, as a crash or a full disk would stop them.
    testing::run_with_file_size_limit(8, [&] { return c.run(vault.path()), 0; });
    // Writing in place would have left 8 bytes of new text. For type.md that would also be lasting
    // damage: a file that is no longer zero bytes is not rewritten by later seeding.
    EXPECT_EQ(read_file(vault / c.file), c.before) << c.file;
    // The same call without the limit must succeed, which shows that the failed attempt left
    // nothing behind that blocks a retry.
    c.run(vault.path());
    EXPECT_EQ(read_file(vault / c.file), c.after) << c.file;
  }
}

}  // namespace
}  // namespace velto::vault::config_seed
