/*
 * Checks the mission store against a temporary vault: the exact JSON text it writes, the input it
 * refuses, the folder it writes to, the order of events, and the state left by a writer that is
 * killed. Most tests put a cycle.json in place or let write_store make it, then look at the result
 * through read_store or as raw text. Two small helpers build events and turn a refused read into
 * its message. The last test forks a child process, so its outcome depends on kill and wait order
 * as well as on the store's code.
 */
#include "mission_cycle/store.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "mission_cycle/error.h"
#include "testing/temp_home.h"

namespace velto::mission_cycle {
namespace {

using json::Json;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Fixes type, version and sender and leaves message id and fields empty, so that tests vary just
// the parts that ordering and duplicate checks look at.
MissionCycleEvent event(std::string id, std::string at, std::string summary = "s") {
  return {std::move(id), MissionCycleEventType::Opened, "msn_abc", 1, std::nullopt, "from", std::move(at),
          std::move(summary), {}};
}

// Gives the refusal's message after checking its kind. A read that succeeds gives "", in which no
// expected text can be found, so the calling check fails too.
std::string store_error(const std::string& vault, const std::string& id) {
  try {
    read_store(vault, id);
  } catch (const CycleError& e) {
    EXPECT_EQ(e.kind, CycleError::Kind::InvalidData);
    return e.what();
  }
  return "";
}

TEST(CycleStore, FreshUntilWrittenAndWrittenInItsGoldenForm) {
  TempDir vault;
  auto s = read_store(vault.path(), "msn_abc");
  EXPECT_EQ(s.missionId, "msn_abc");
  EXPECT_TRUE(s.events.empty());
  EXPECT_FALSE(fs::exists(vault / ".velto"));  // a read creates nothing

  // Quotes must come out escaped, while the slash and the non-ASCII letter must be written as they
  // are.
  s.partnerName = "Ann \"A\" /é";
  // The ids live in a std::set, so they are written sorted: m2, m1 becomes m1, m2.
  s.seenMessageIds = {"m2", "m1"};
  auto e = event("opened:m1", "2025-01-02T10:00:00Z");
  e.messageId = "m1";
  s.events.push_back(e);
  // Has no message id, which must be written as null and not left out.
  s.events.push_back(event("x", "2025-01-03T10:00:00Z"));
  write_store(vault.path(), "msn_abc", s);
  // Compared byte for byte: key order, two-space indent, empty lists as [] and no newline at the
  // end. A change to any of these breaks this check.
  EXPECT_EQ(read_file(vault / ".velto/missions/msn_abc/cycle.json"), R"({
  "missionId": "msn_abc",
  "partnerName": "Ann \"A\" /é",
  "partnerEmail": "",
  "partnerKeyHash": "",
  "partnerPublicKey": "",
  "seenMessageIds": [
    "m1",
    "m2"
  ],
  "rejectedMessageIds": [],
  "events": [
    {
      "id": "opened:m1",
      "type": "opened",
      "missionId": "msn_abc",
      "version": 1,
      "messageId": "m1",
      "fromAddress": "from",
      "createdAt": "2025-01-02T10:00:00Z",
      "summary": "s",
      "fields": []
    },
    {
      "id": "x",
      "type": "opened",
      "missionId": "msn_abc",
      "version": 1,
      "messageId": null,
      "fromAddress": "from",
      "createdAt": "2025-01-03T10:00:00Z",
      "summary": "s",
      "fields": []
    }
  ]
})");
}

TEST(CycleStore, ReaderRules) {
  TempDir vault;
  auto put = [&](const std::string& text) { write_file(vault / ".velto/missions/msn_abc/cycle.json", text); };
  // The version is the largest 32-bit value. Leaving out messageId and fields shows that both are
  // optional.
  const char* ev = R"({"id":"e","type":"pushed","missionId":"msn_abc","version":4294967295,"fromAddress":"f","createdAt":"t","summary":"s"})";

  // An unknown key is ignored, missionId need not come first, and the repeated "b" collapses into
  // the set {a, b}.
  put(std::string(R"({"extra":1,"seenMessageIds":["b","a","b"],"missionId":"msn_abc","events":[)") + ev + "]}");
  auto s = read_store(vault.path(), "msn_abc");
  EXPECT_EQ(s.seenMessageIds, (std::set<std::string>{"a", "b"}));
  // ASSERT and not EXPECT, since the next lines index events[0].
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_FALSE(s.events[0].messageId);
  EXPECT_TRUE(s.events[0].fields.empty());

  struct Case {
    std::string text, error;
  };
  // Each row breaks one rule: a required key missing, a key given twice, null for a string, an
  // unknown event type, a fractional version, and an event without its sender.
  const Case broken[] = {
      {R"({"partnerName":""})", "missing field `missionId`"},
      {R"({"missionId":"a","missionId":"b"})", "duplicate field `missionId`"},
      {R"({"missionId":"msn_abc","partnerName":null})", "invalid type: null, expected a string"},
      {R"({"missionId":"msn_abc","events":[{"id":"e","type":"renamed","missionId":"m","version":1,"fromAddress":"f","createdAt":"t","summary":"s"}]})",
       "unknown variant `renamed`"},
      {R"({"missionId":"msn_abc","events":[{"id":"e","type":"opened","missionId":"m","version":1.5,"fromAddress":"f","createdAt":"t","summary":"s"}]})",
       "expected u32"},
      {R"({"missionId":"msn_abc","events":[{"id":"e","type":"opened","missionId":"m","version":1,"createdAt":"t","summary":"s"}]})",
       "missing field `fromAddress`"},
  };
  for (const auto& c : broken) {
    put(c.text);
    // Looks for a part of the message, so the reader may add context around it.
    EXPECT_NE(store_error(vault.path(), "msn_abc").find(c.error), std::string::npos) << c.text;
  }
}

TEST(CycleStore, WritesGoToTheCallersFolderNeverTheFilesOwnId) {
  TempDir root;
  std::string vault = root / "vault";
  write_file(vault + "/.velto/missions/msn_abc/cycle.json", R"({"missionId":"../../x","extra":true})");
  auto s = read_store(vault, "msn_abc");
  // The reader hands back the id found in the file without comparing it with the id asked for.
  EXPECT_EQ(s.missionId, "../../x");
  // The folder comes from the id argument. Taking it from s.missionId would let the file's content
  // choose where the write lands.
  write_store(vault, "msn_abc", s);
  EXPECT_FALSE(fs::exists(root / "x"));
  EXPECT_FALSE(fs::exists(vault + "/.velto/x"));
  // Unknown keys have no place in the struct, so a rewrite drops them. Their absence also proves
  // that the original file was the one replaced.
  EXPECT_EQ(read_file(vault + "/.velto/missions/msn_abc/cycle.json").find("extra"), std::string::npos);
}

// Times compare as text, not as instants: "late" is 09:00 UTC yet sorts after "early" at 09:30,
// because "10" follows "09". It still precedes the two 10:00:00Z events since '+' sorts before
// 'Z', and those two are ordered by id.
TEST(CycleStore, EventsOnceAndSortedAsText) {
  MissionCycleStore s;
  push_event_once(s, event("updated:m2", "2025-01-02T10:00:00Z"));
  push_event_once(s, event("opened:m1", "2025-01-02T10:00:00Z", "first"));
  push_event_once(s, event("late", "2025-01-02T10:00:00+01:00"));
  push_event_once(s, event("early", "2025-01-02T09:30:00Z"));
  // A known id is dropped whole, whatever its time or summary. Were it kept, its year 2000 would
  // put it first.
  push_event_once(s, event("opened:m1", "2000-01-01T00:00:00Z", "second"));
  std::vector<std::string> ids;
  for (const auto& e : s.events) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"early", "late", "opened:m1", "updated:m2"}));
  EXPECT_EQ(s.events[2].summary, "first");
  EXPECT_EQ(event_id("rejected", "m9"), "rejected:m9");
}

TEST(CycleStore, ContentHashAndSnapshotPairs) {
  EXPECT_EQ(content_hash(""), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The hash covers the raw bytes, with no trimming and no line-ending conversion.
  EXPECT_NE(content_hash("a\n"), content_hash("a"));
  EXPECT_NE(content_hash("a\r\n"), content_hash("a\n"));

  TempDir vault;
  std::string dir = cycle_dir(vault.path(), "msn_abc");
  write_snapshot(vault.path(), "msn_abc", 2, "sent.md", "two");
  write_snapshot(vault.path(), "msn_abc", 3, "received.md", "three");
  EXPECT_EQ(snapshot_pair_paths(vault.path(), "msn_abc", 3), std::make_pair(dir + "/v2/sent.md", dir + "/v3/received.md"));
  write_snapshot(vault.path(), "msn_abc", 3, "sent.md", "3");
  EXPECT_EQ(snapshot_pair_paths(vault.path(), "msn_abc", 3).first, dir + "/v3/sent.md");
  // Version 0 has no predecessor to fall back to, so the path stays in v0 and does not wrap
  // around.
  EXPECT_EQ(snapshot_pair_paths(vault.path(), "msn_abc", 0).first, dir + "/v0/sent.md");
  EXPECT_EQ(read_file(dir + "/v2/sent.md"), "two");
}

TEST(CycleStore, AMissionsFolderLinkedOutOfTheVaultTakesNoWrite) {
  TempDir root;
  std::string vault = root / "vault", outside = root / "outside";
  // create_dirs returns an error when it fails, so false means success.
  ASSERT_FALSE(fs::create_dirs(vault));
  ASSERT_FALSE(fs::create_dirs(outside));
  ASSERT_EQ(::symlink(outside.c_str(), (vault + "/.velto").c_str()), 0);
  try {
    write_store(vault, "msn_abc", read_store(vault, "msn_abc"));
    FAIL();
  } catch (const CycleError& e) {
    EXPECT_STREQ(e.what(), "target path escapes the vault");
  }
  // The refusal must come before any folder is made through the link.
  EXPECT_FALSE(fs::exists(outside + "/missions"));
}

TEST(CycleStore, AKilledWriterLeavesTheOldOrTheNewStore) {
  TempDir vault;
  MissionCycleStore small;
  small.missionId = "msn_abc";
  write_store(vault.path(), "msn_abc", small);
  MissionCycleStore big = small;
  // Makes the big file far longer than the small one, so a length of 1000 bytes tells them apart.
  for (int i = 0; i < 20000; ++i) big.seenMessageIds.insert("message-" + std::to_string(i));
  for (int round = 0; round < 5; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no exit, so the child does not run on into the parent's checks.
      for (;;) {
        write_store(vault.path(), "msn_abc", big);
        write_store(vault.path(), "msn_abc", small);
      }
    }
    // Once the child has replaced the file at least once, kill it wherever it is.
    auto path = vault / ".velto/missions/msn_abc/cycle.json";
    // The bounded count keeps the test from hanging if the big file does not show up.
    for (int i = 0; i < 1000000 && read_file(path).size() < 1000; ++i) ::sched_yield();
    // Yields 0, 100, up to 400 times, so the kill lands at a different point of the write in each
    // round.
    for (int i = 0; i < 100 * round; ++i) ::sched_yield();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has returned, so no writer is left to race this read. A half-written file would fail
    // to parse here or give a count between the two below.
    auto s = read_store(vault.path(), "msn_abc");
    EXPECT_TRUE(s.seenMessageIds.empty() || s.seenMessageIds.size() == 20000u) << path;
  }
}

}  // namespace
}  // namespace velto::mission_cycle
