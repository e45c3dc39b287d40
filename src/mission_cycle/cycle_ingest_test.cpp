/*
 * Runs signed client messages through the ingest on temporary vaults and checks the outcome, the
 * note, the snapshots, the stored events and the log. The builders make valid parameters which a
 * test bends before signing, to reach a later check, or after signing, to break the signature.
 * Further tests exercise the delta rules alone, vaults under git and several threads writing one
 * mission's store.
 */
#include "mission_cycle/cycle_ingest.h"

#include <thread>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "core/log.h"
#include "mission_cycle/error.h"
#include "mission_cycle/mission_note.h"
#include "mission_cycle/summary.h"
#include "testing/cycle_client.h"
#include "testing/git_vault.h"
#include "testing/temp_home.h"

namespace velto::mission_cycle {
namespace {

using json::Json;
using Kind = CycleIngestOutcome::Kind;
using testing::kTestAddress;
using testing::kTestPublicKey;
using testing::read_file;
using testing::signed_message;
using testing::TempDir;
using testing::write_file;

// The literal is split before "ces" because "c" and "e" are hex digits and would otherwise be read
// as part of the escape. The blank line between the sections shows later what a replacement
// removes.
const char* kNote =
    "---\nmission_id: \"msn_abc\"\nclient_email: \"ann@example.com\"\n---\n# Mission\n\n"
    "## Brief re\xC3\xA7u\nOld line one.\nOld line two.\n\n## Pi\xC3\xA8" "ces jointes\n- a.pdf\n";

// The opening is an hour later than the creation, so a test can tell which of the two times an
// event took.
Json opened_params(std::string message_id = "o1") {
  return Json{{"messageId", std::move(message_id)}, {"missionId", "msn_abc"}, {"version", 1},
              {"fromAddress", kTestAddress}, {"openedAt", "2025-01-02T10:00:00Z"}, {"createdAt", "2025-01-02T09:00:00Z"},
              {"metadata", {{"publicKey", kTestPublicKey}, {"partnerName", "Ann"}}}};
}

// The base hash is computed from the text passed in, so a test makes a conflict simply by passing
// something other than the current note.
Json update_params(const std::string& base_text, Json operations, std::string message_id = "u1") {
  return Json{{"messageId", std::move(message_id)},
              {"missionId", "msn_abc"},
              {"version", 2},
              {"baseVersion", 1},
              {"baseContentHash", content_hash(base_text)},
              {"fromAddress", kTestAddress},
              {"createdAt", "2025-01-03T10:00:00Z"},
              {"delta", {{"operations", std::move(operations)}}},
              {"metadata", {{"publicKey", kTestPublicKey}}}};
}

// The heading is given without "#", which leaves the ingest to add the "## ".
Json section(const std::string& heading, const std::string& content) {
  return {{"type", "section_modified"}, {"section", heading}, {"content", content}};
}

// Collects log lines while it lives. The sink is shared by the process and holds a pointer to this
// object, so the destructor must clear it before `lines` goes away.
struct LogCapture {
  LogCapture() {
    log::set_sink([this](log::Level, std::string_view target, std::string_view m) {
      lines.push_back(std::string(target) + " " + std::string(m));
    });
  }
  ~LogCapture() { log::set_sink({}); }
  std::vector<std::string> lines;
};

// Gives each test its own vault holding the sample note. The vault member is constructed before
// the constructor body writes into it.
struct CycleVault : ::testing::Test {
  CycleVault() { write_file(note_path(), kNote); }
  std::string note_path() const { return vault / "Inbox/Mission.md"; }
  std::string note() const { return read_file(note_path()); }
  MissionCycleStore store() const { return read_store(vault.path(), "msn_abc"); }
  // Signs whatever parameters it is given, so a test that alters them first still gets past the
  // signature check.
  CycleIngestOutcome update(Json params) { return ingest_mission_update(vault.path(), signed_message("mission/update", std::move(params))); }
  TempDir vault;
};

TEST_F(CycleVault, OpeningRecordedOnceWithThePartner) {
  auto first = ingest_mission_opened(vault.path(), signed_message("mission/opened", opened_params()));
  EXPECT_EQ(first.kind, Kind::Opened) << first.text;
  EXPECT_EQ(ingest_mission_opened(vault.path(), signed_message("mission/opened", opened_params())).kind, Kind::AlreadySeen);
  auto s = store();
  EXPECT_EQ(s.partnerPublicKey, kTestPublicKey);
  EXPECT_EQ(s.partnerKeyHash, "4ebbe859");
  EXPECT_EQ(s.partnerName, "Ann");
  // The second delivery must leave no event behind, not merely report a duplicate.
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.events[0].id, "opened:o1");
  EXPECT_EQ(s.events[0].createdAt, "2025-01-02T10:00:00Z");  // openedAt
  EXPECT_EQ(s.events[0].summary, "Client opened the mission.");

  // Without a note at all the opening is still recorded.
  ::unlink(note_path().c_str());
  // Needs a new id, since "o1" would stop at the duplicate check and never show that the note is
  // not needed.
  EXPECT_EQ(ingest_mission_opened(vault.path(), signed_message("mission/opened", opened_params("o2"))).kind, Kind::Opened);
}

TEST_F(CycleVault, IgnoredMessagesLeaveNoTrace) {
  Json bad_id = opened_params();
  // One id would lead out of its folder if used in a path; the other has only two characters after
  // the prefix.
  bad_id["missionId"] = "msn_../x";
  Json short_id = opened_params();
  short_id["missionId"] = "msn_ab";
  EXPECT_EQ(ingest_mission_opened(vault.path(), signed_message("mission/opened", bad_id)).text, "invalid mission_id");
  EXPECT_EQ(ingest_mission_opened(vault.path(), signed_message("mission/opened", short_id)).kind, Kind::Ignored);
  // A message without any signature does not parse as an opening, so it is ignored and not
  // recorded as a refusal.
  Json unsigned_msg = {{"method", "mission/opened"}, {"params", opened_params()}};
  auto out = ingest_mission_opened(vault.path(), unsigned_msg);
  EXPECT_EQ(out.kind, Kind::Ignored);
  EXPECT_EQ(out.text, "not a mission/opened");
  EXPECT_EQ(ingest_mission_update(vault.path(), unsigned_msg).text, "not a mission/update");
  // No folder may appear, which holds only while the parse and id checks run before the lock and
  // the store.
  EXPECT_FALSE(fs::exists(vault / ".velto"));
}

TEST_F(CycleVault, SignatureRefusalsAreLoggedAndRecordedForGood) {
  LogCapture log;
  Json no_key = opened_params();
  // Removing the metadata takes the public key with it, and the message is signed only afterwards.
  // The refusal is therefore about the missing key.
  no_key.erase("metadata");
  EXPECT_EQ(ingest_mission_opened(vault.path(), signed_message("mission/opened", no_key)).kind, Kind::Rejected);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "velto_lib::mission_cycle [mission_cycle] signature rejected mission_id=msn_abc messageId=o1 "
            "fromAddress=21fe31dfa154a261: missing partner public key");
  // The same message with its key added later stays refused.
  EXPECT_EQ(ingest_mission_opened(vault.path(), signed_message("mission/opened", opened_params())).kind, Kind::AlreadySeen);

  Json flipped = signed_message("mission/update", update_params(kNote, Json::array()));
  std::string sig = flipped["params"]["signature"];
  // Picks a digit that differs from the present one, so the signature is altered whatever it
  // starts with.
  sig[0] = sig[0] == '0' ? '1' : '0';
  flipped["params"]["signature"] = sig;
  EXPECT_EQ(ingest_mission_update(vault.path(), flipped).kind, Kind::Rejected);
  EXPECT_NE(log.lines.back().find(": invalid mission cycle signature"), std::string::npos);

  Json array_form = signed_message("mission/update", update_params(kNote, Json::array()));
  Json as_array = Json::array();
  for (const char* k : {"messageId", "missionId", "version", "baseVersion", "baseContentHash", "fromAddress",
                        "createdAt", "signature", "delta", "metadata"})
    as_array.push_back(array_form["params"][k]);
  // "u1" has just been refused, so the array form needs another id to get past the duplicate
  // check. It is put in after signing.
  as_array[0] = "u-array";
  array_form["params"] = as_array;
  EXPECT_EQ(ingest_mission_update(vault.path(), array_form).kind, Kind::Rejected);

  auto s = store();
  // The set lists its ids in byte order, where "-" comes before "1".
  EXPECT_EQ(s.rejectedMessageIds, (std::set<std::string>{"o1", "u-array", "u1"}));
  for (const auto& e : s.events) EXPECT_EQ(e.type, MissionCycleEventType::SignatureRejected);
  EXPECT_EQ(s.events[0].summary, "Mission opened event rejected: invalid signature.");
  EXPECT_EQ(s.events[0].createdAt, "2025-01-02T09:00:00Z");  // the refusal's time is createdAt
  EXPECT_EQ(s.events[1].summary, "Mission update rejected: invalid signature.");
  EXPECT_EQ(note(), kNote);
}

TEST_F(CycleVault, AppliedUpdateStampsSnapshotsAndRecords) {
  auto out = update(update_params(kNote, Json::array({section("Brief re\xC3\xA7u", "New brief")})));
  ASSERT_EQ(out.kind, Kind::Updated) << out.text;
  // The three stamps are added at the end of the front matter in the order they are written. The
  // empty line before the second heading is gone because it belonged to the replaced body.
  std::string expected =
      "---\nmission_id: \"msn_abc\"\nclient_email: \"ann@example.com\"\nmission_cycle_status: \"in_review\"\n"
      "mission_version: \"2\"\nlast_received_update_at: \"2025-01-03T10:00:00Z\"\n---\n# Mission\n\n"
      "## Brief re\xC3\xA7u\nNew brief\n## Pi\xC3\xA8" "ces jointes\n- a.pdf\n";
  EXPECT_EQ(note(), expected);
  // The base version's folder gets the note as it was, and the new version's folder gets the
  // result with its stamps.
  EXPECT_EQ(read_file(cycle_dir(vault.path(), "msn_abc") + "/v1/sent.md"), kNote);
  EXPECT_EQ(read_file(cycle_dir(vault.path(), "msn_abc") + "/v2/received.md"), expected);
  auto s = store();
  EXPECT_EQ(s.seenMessageIds, std::set<std::string>{"u1"});
  EXPECT_EQ(s.events.back().summary, "Client update applied (1 operation).");
  EXPECT_EQ(s.partnerKeyHash, "4ebbe859");

  // Redelivery changes nothing; a second update needs the current text as its base.
  EXPECT_EQ(update(update_params(kNote, Json::array({section("Brief re\xC3\xA7u", "New brief")}))).kind, Kind::AlreadySeen);
  EXPECT_EQ(update(update_params(kNote, Json::array(), "u2")).kind, Kind::Rejected);  // based on the text before the stamps
  auto conflict = store().events.front();  // same time as the update, "rejected:" sorts first
  EXPECT_EQ(conflict.type, MissionCycleEventType::Conflict);
  EXPECT_EQ(conflict.summary, "Mission update needs manual resolution: base version changed.");

  // Based on the stamped text, so the hash matches and the empty operation list is applied.
  auto zero = update_params(expected, Json::array(), "u3");
  zero["version"] = 3;
  // The line break tries to start a front matter line of its own. Escaping must keep it inside the
  // time stamp's value.
  zero["createdAt"] = "2025-01-04T00:00:00Z\npayment_status: paid";
  ASSERT_EQ(update(zero).kind, Kind::Updated);
  EXPECT_EQ(store().events.back().summary, "Client update applied (0 operations).");
  EXPECT_EQ(frontmatter_value(note(), "payment_status"), std::nullopt);  // no line of the client's own
  EXPECT_EQ(frontmatter_value(note(), "mission_version"), "3");
}

TEST_F(CycleVault, ProtectedTextsAndDeltaErrors) {
  LogCapture log;
  // The first operation is caught through its built heading line, the second through plain prose
  // in its content. Fields are reported sorted, and "#" comes before the letters.
  auto out = update(update_params(kNote, Json::array({section("Trace de supervision", "x"),
                                                      section("Notes", "we discussed client_email and mission_id")})));
  EXPECT_EQ(out.kind, Kind::Rejected);
  auto e = store().events.back();
  EXPECT_EQ(e.type, MissionCycleEventType::MetadataRejected);
  EXPECT_EQ(e.fields, (std::vector<std::string>{"## Trace de supervision", "client_email", "mission_id"}));
  EXPECT_EQ(log.lines.back(),
            "velto_lib::mission_cycle [mission_cycle] metadata rejected mission_id=msn_abc messageId=u1 "
            "fromAddress=21fe31dfa154a261 fields=[\"## Trace de supervision\", \"client_email\", \"mission_id\"]");
  EXPECT_EQ(store().partnerPublicKey, kTestPublicKey);  // the refusal keeps the partner

  struct Case {
    Json op;
    const char* error;
  };
  // These operations pass the signature, protected-text and base checks and fail only when the
  // delta is applied.
  const Case failures[] = {
      {{{"type", "section_removed"}, {"section", "A"}, {"content", "x"}}, "unsupported mission delta operation: section_removed"},
      {{{"type", "section_added"}, {"section", " "}, {"title", ""}, {"content", "x"}}, "section operations require a heading and content"},
      {{{"type", "section_added"}, {"section", "A"}, {"content", " "}, {"patch", "\n"}}, "section operations require a heading and content"},
  };
  int n = 0;
  for (const auto& c : failures) {
    // The ids differ, so no row depends on what became of the one before.
    auto f = update(update_params(kNote, Json::array({c.op}), "f" + std::to_string(n++)));
    EXPECT_EQ(f.kind, Kind::Failed);
    EXPECT_EQ(f.text, c.error);
  }
  EXPECT_EQ(note(), kNote);
  // The single event is the refusal from the start of this test.
  EXPECT_EQ(store().events.size(), 1u);  // a failure records nothing
}

TEST(ApplyDelta, SectionRules) {
  // Leaves title and patch empty, so these rows test the section and content members alone.
  auto op = [](std::string section, std::string content, std::string type = "section_modified") {
    return MissionDeltaOperation{std::move(type), std::move(section), "", "", std::move(content)};
  };
  struct Case {
    const char* text;
    MissionDeltaOperation op;
    const char* expected;
  };
  // Besides plain replacement and appending, the rows check that only the first of two equal
  // headings changes and that replacing one "###" part also removes the next. Carriage returns
  // survive in the earlier lines when a section is appended, but not when one is replaced.
  const Case cases[] = {
      {"# T\n## A\nold\n\n## B\nb\n", op("## A", "new"), "# T\n## A\nnew\n## B\nb\n"},
      {"# T\n## A\nold\n", op("C", " body \n"), "# T\n## A\nold\n\n## C\nbody\n"},
      {"## A\r\nx\r\n\r\n\r\n", op("B", "y"), "## A\r\nx\n\n## B\ny\n"},  // appended: earlier lines untouched
      {"## A\n1\n## A\n2\n", op("A", "n", "section_added"), "## A\nn\n## A\n2\n"},
      {"## A\n### S\n1\n### T\n2\n## B\n", op("### S", "n"), "## A\n### S\nn\n## B\n"},
      {"  ## A  \nold\n   ## B\nb\n", op("A", "new"), "  ## A  \nnew\n"},  // only "## " as written ends it
      {"## A\r\nold\r\n## B\r\n", op("A", "new"), "## A\nnew\n## B\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_delta(c.text, {c.op}), c.expected) << c.text;
  // With a blank section and blank content, the heading comes from the title and the body from the
  // patch. The trimmed title then finds the existing section.
  MissionDeltaOperation patch{"section_added", "", " A ", "patch text", " "};
  EXPECT_EQ(apply_delta("## A\nold\n", {patch}), "## A\npatch text\n");
  // Without operations the text comes back byte for byte, with no line break added.
  EXPECT_EQ(apply_delta("kept", {}), "kept");
}

TEST_F(CycleVault, LinkedOutMissionsFolderInAClonedVaultFailsAndWritesNothingOutside) {
  testing::GitVault origin;
  TempDir outside;
  origin.commit_file("Inbox/Mission.md", kNote, "note");
  // The link is committed, so the clone receives it and its store folder points outside the vault.
  ASSERT_EQ(::symlink(outside.path().c_str(), (origin / ".velto").c_str()), 0);
  origin.git({"add", "-A"});
  origin.git({"commit", "-m", "link"});
  TempDir clones;
  std::string clone = clones / "clone";
  testing::GitVault::git_in(clones.path(), {"clone", "-q", origin.path(), clone});

  // An opening does not need the note, so this failure comes from the store's path alone.
  auto out = ingest_mission_opened(clone, signed_message("mission/opened", opened_params()));
  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_EQ(out.text, "target path escapes the vault");
  auto up = ingest_mission_update(clone, signed_message("mission/update", update_params(kNote, Json::array())));
  EXPECT_EQ(up.kind, Kind::Failed);
  // The outcome alone would not show a file written before the failure, so the linked folder
  // itself is checked.
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

TEST(CycleIngest, AppliedUpdateInACommittedVaultTouchesOnlyTheNoteAndVeltoFiles) {
  testing::GitVault v;
  v.commit_file("Inbox/Mission.md", kNote, "note");
  v.commit_file("Other.md", "other\n", "other");
  auto out = ingest_mission_update(v.path(), signed_message("mission/update", update_params(kNote, Json::array({section("New", "x")}))));
  ASSERT_EQ(out.kind, Kind::Updated) << out.text;
  // Untracked files are listed singly, so a leftover file would add a line here. The second note
  // must not appear at all.
  EXPECT_EQ(v.git({"status", "--porcelain", "--untracked-files=all"}),
            " M Inbox/Mission.md\n?? .velto/missions/msn_abc/cycle.json\n?? .velto/missions/msn_abc/v1/sent.md\n"
            "?? .velto/missions/msn_abc/v2/received.md\n");
}

// Two threads record invites while the main thread ingests openings, all for the same mission.
// Without one lock around each read and write of the store, a writer could overwrite another's
// event and the counts would fall short.
TEST_F(CycleVault, ConcurrentInvitesAndIngestsKeepEveryEvent) {
  auto invites = [&](std::string who) {
    // The addresses and message ids are all different, so no event can be dropped as a repeat.
    for (int i = 0; i < 50; ++i) record_email_invite_composed(vault.path(), "msn_abc", who + std::to_string(i) + "@x.io", "");
  };
  std::thread a(invites, "a"), b(invites, "b");
  for (int i = 0; i < 20; ++i)
    ingest_mission_opened(vault.path(), signed_message("mission/opened", opened_params("o" + std::to_string(i))));
  a.join();
  b.join();
  auto s = store();
  // Twenty openings and two times fifty invites, counted after both threads have ended.
  EXPECT_EQ(s.events.size(), 20u + 100u);
  EXPECT_EQ(s.seenMessageIds.size(), 20u);
}

}  // namespace
}  // namespace velto::mission_cycle
