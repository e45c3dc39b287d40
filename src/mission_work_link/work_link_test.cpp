/*
 * Exercises the link record on its own and then the link operations against real temporary
 * folders, git repositories and symbolic links. The record tests pin the exact JSON text and the
 * reader's fault messages. The fixture tests create links through one helper with a fixed time,
 * then look at the files left in the vault, so they check what is on disk as well as what is
 * returned. Several tests build on their own earlier steps, so the order of statements within them
 * matters.
 */
#include "mission_work_link/work_link.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/text.h"
#include "git/runner.h"
#include "mission_cycle/error.h"
#include "testing/errors.h"
#include "testing/temp_home.h"
#include "testing/vault_fixture.h"

namespace velto::mission_work_link {
namespace {

using mission_cycle::CycleError;
using testing::read_file;
using testing::write_file;
namespace stdfs = std::filesystem;

std::string error_of(const std::function<void()>& f) { return testing::error_of<CycleError>(f); }

// Compares the whole text, so key order, indentation, the explicit nulls and the missing final
// line break are all fixed by this one check.
TEST(WorkLinkRecord, WritesSevenKeysInOrderWithoutAFinalLineBreak) {
  WorkLink link{"msn_demo1", "/w/app", "2026-03-04T09:15:02.120+00:00", std::nullopt, std::nullopt, std::nullopt, true};
  EXPECT_EQ(json::dump_pretty(to_json(link)),
            "{\n"
            "  \"missionId\": \"msn_demo1\",\n"
            "  \"workPath\": \"/w/app\",\n"
            "  \"linkedAt\": \"2026-03-04T09:15:02.120+00:00\",\n"
            "  \"startCommit\": null,\n"
            "  \"lastProgressPointAt\": null,\n"
            "  \"lastScannedAt\": null,\n"
            "  \"localOnly\": true\n"
            "}");
}

TEST(WorkLinkRecord, ReadsObjectsAndArraysAndNamesItsFaults) {
  struct Case {
    std::string text;
    std::string error;  // empty: read
  };
  const Case cases[] = {
      // Any key order, unknown keys skipped, null optionals read as absent.
      {R"({"localOnly":false,"future":{"x":1},"linkedAt":"t","workPath":"/w","missionId":"msn_abc","startCommit":null})", ""},
      {R"(["msn_abc","/w","t",null,null,null,false])", ""},
      {R"({"missionId":"msn_abc","workPath":"/w","linkedAt":"t"})", "missing field `localOnly` at line 1 column 1"},
      {R"({"missionId":"msn_abc","missionId":"msn_x","workPath":"/w","linkedAt":"t","localOnly":true})",
       "duplicate field `missionId`"},
      {R"(["msn_abc","/w","t"])", "invalid length 3, expected struct WorkLink with 7 elements"},
      {R"({"missionId":1,"workPath":"/w","linkedAt":"t","localOnly":true})", "invalid type"},
      {"{", "line 1 column"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      auto link = read_work_link_json(c.text);
      // Reached only when the text was read, so a case that expected an error fails here.
      EXPECT_TRUE(c.error.empty());
      EXPECT_EQ(link.missionId, "msn_abc");
      EXPECT_EQ(link.workPath, "/w");
      EXPECT_FALSE(link.startCommit);
      // The readable cases store false, the opposite of the struct's default, which shows that the
      // value really came from the text.
      EXPECT_FALSE(link.localOnly);
    } catch (const std::exception& e) {
      // Must stop the test: an empty string is found in every message, so the check below would
      // pass for a case that should have been read.
      ASSERT_FALSE(c.error.empty()) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

TEST(CommitHash, OnlyFullHexNames) {
  EXPECT_TRUE(is_commit_hash(std::string(40, 'a')));
  EXPECT_TRUE(is_commit_hash(std::string(64, 'F')));
  // The two 40-character entries matter most: "--output=" is 9 characters and 31 more make 40, and
  // 39 letters plus "g" make 40 too. Both pass the length check and are refused for their
  // characters alone.
  for (std::string bad : {std::string(39, 'a'), std::string(41, 'a'), std::string("--help"),
                          "--output=" + std::string(31, 'a'), std::string(39, 'a') + "g", std::string()})
    EXPECT_FALSE(is_commit_hash(bad)) << bad;
}

// The test framework builds a new fixture for each test, so every test starts with its own vault
// and work folder.
struct Link : ::testing::Test {
  testing::TempDir vault, work;
  WorkLinkSummary create(const std::string& folder, const std::string& id = "msn_demo1") {
    return create_work_link(vault.path(), id, folder, "2026-03-04T09:15:02.120+00:00");
  }
  std::string link_file(const std::string& id = "msn_demo1") { return vault / (".velto/missions/" + id + "/work-link.json"); }
};

TEST_F(Link, WritesTheLinkAndReadsItBack) {
  // Not under git: no start commit.
  auto plain = create(work.path());
  EXPECT_FALSE(plain.isGitRepo);
  EXPECT_FALSE(plain.startCommit);
  // The reported path must be the very place where the file is found.
  EXPECT_EQ(plain.workLinkPath, link_file());
  auto stored = read_work_link_json(read_file(link_file()));
  EXPECT_EQ(stored.workPath, work.path());
  EXPECT_EQ(stored.linkedAt, "2026-03-04T09:15:02.120+00:00");
  EXPECT_TRUE(stored.localOnly);
  EXPECT_EQ(read_file(vault / ".gitignore"), ".velto/missions/*/work-link.json\n");

  // A repository without commits, then a subfolder of one with commits; a second link
  // replaces the first whole, and the ignore rule is not added twice.
  testing::git_in(work.path(), {"init", "-q"});
  auto empty = create(work.path());
  EXPECT_TRUE(empty.isGitRepo);
  EXPECT_FALSE(empty.startCommit);
  write_file(work / "sub/a.txt", "a\n");
  testing::commit_all(work.path(), "first", "2026-01-01T10:00:00Z");
  // Read straight from git, so the stored commit is compared with an independent answer; the
  // output still has its line break, hence the trim below.
  auto head = git::git_stdout(work.path(), {"rev-parse", "HEAD"});
  auto sub = create(work / "sub");
  EXPECT_TRUE(sub.isGitRepo);
  EXPECT_EQ(sub.startCommit, text::trim(*head));
  // The folder given is stored, not the root of the repository that contains it.
  EXPECT_EQ(read_work_link_json(read_file(link_file())).workPath, work / "sub");
  EXPECT_EQ(read_file(vault / ".gitignore"), ".velto/missions/*/work-link.json\n");

  auto read = read_work_link(vault.path(), "msn_demo1");
  ASSERT_TRUE(read);
  // Comparing the JSON text covers all summary fields at once: reading back must give what
  // creating returned.
  EXPECT_EQ(json::dump_compact(to_json(*read)), json::dump_compact(to_json(sub)));
  // The folder is looked at anew: gone, it is no repository any more.
  stdfs::remove_all(work.path());
  read = read_work_link(vault.path(), "msn_demo1");
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->isGitRepo);
  // The start commit comes from the stored file, so it outlives the repository.
  EXPECT_EQ(read->startCommit, sub.startCommit);
  // A valid identifier without a link gives an empty result, not an error.
  EXPECT_FALSE(read_work_link(vault.path(), "msn_other"));
}

TEST_F(Link, KeepsAnIgnoreFileThatHasTheRuleAndEndsOneThatHasNoFinalLineBreak) {
  // The rule is surrounded by spaces and followed by a carriage return, yet must count as present:
  // the file has to stay byte for byte the same.
  write_file(vault / ".gitignore", "node_modules\n  .velto/missions/*/work-link.json  \r\n");
  create(work.path());
  EXPECT_EQ(read_file(vault / ".gitignore"), "node_modules\n  .velto/missions/*/work-link.json  \r\n");
  // Without a line break added first, the rule would be glued to the last entry as
  // "node_modules.velto/..." and neither pattern would work.
  write_file(vault / ".gitignore", "node_modules");
  create(work.path());
  EXPECT_EQ(read_file(vault / ".gitignore"), "node_modules\n.velto/missions/*/work-link.json\n");
}

TEST_F(Link, RefusesWithClearErrorsAndWritesNothing) {
  testing::TempDir outside;
  // With .velto pointing outside the vault, a create call that passes the identifier and folder
  // checks must still fail at the boundary check.
  stdfs::create_symlink(outside.path(), vault / ".velto");
  struct Case {
    std::string id, folder, error;
  };
  // The first four cases fail on the folder or identifier and so never reach the boundary check;
  // only the last one does. "~/x" also shows that the tilde is not expanded.
  const Case cases[] = {
      {"msn_demo1", "~/x", "Work folder does not exist: ~/x"},
      {"msn_demo1", work / "missing", "Work folder does not exist: " + (work / "missing")},
      {"msn_ab", work.path(), "Invalid mission id: msn_ab"},
      {"msn_../x", work.path(), "Invalid mission id: msn_../x"},
      {"msn_demo1", work.path(), "target path escapes the vault"},
  };
  write_file(work / "file.txt", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.id);
    EXPECT_EQ(error_of([&] { create(c.folder, c.id); }), c.error);
  }
  // An existing regular file is refused with the same message as a missing folder.
  EXPECT_EQ(error_of([&] { create(work / "file.txt"); }), "Work folder does not exist: " + (work / "file.txt"));
  // Proves the order inside create_work_link: the boundary check runs before the ignore rule is
  // added, so neither the vault nor the link's target gains a file.
  EXPECT_FALSE(stdfs::exists(vault / ".gitignore"));
  EXPECT_TRUE(stdfs::is_empty(outside.path()));
  // Reading checks the identifier as well, instead of reporting that there is no link.
  EXPECT_EQ(error_of([&] { read_work_link(vault.path(), "msn_ab"); }), "Invalid mission id: msn_ab");
}

TEST_F(Link, ReadingAStoredLinkGivesTheReadersMessage) {
  // Two optional fields are absent too, but only the missing required one is reported.
  write_file(link_file(), R"({"missionId":"msn_demo1","workPath":"/w","linkedAt":"t","startCommit":null})");
  EXPECT_EQ(error_of([&] { read_work_link(vault.path(), "msn_demo1"); }), "missing field `localOnly` at line 1 column 1");
  // The byte 0xff cannot occur in UTF-8, so the message is about the encoding and not about JSON.
  write_file(link_file(), "\xff");
  EXPECT_EQ(error_of([&] { read_work_link(vault.path(), "msn_demo1"); }), "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace velto::mission_work_link
