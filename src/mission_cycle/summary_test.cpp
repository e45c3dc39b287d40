/*
 * Checks the summary, the choice of snapshots and the invitation record against files written into
 * a temporary vault. Each test builds up its folder step by step and repeats the call, so later
 * checks depend on the files and events left by earlier ones. Expected failures are compared by
 * message through one helper.
 */
#include "mission_cycle/summary.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "mission_cycle/error.h"
#include "testing/temp_home.h"

namespace velto::mission_cycle {
namespace {

using testing::TempDir;
using testing::write_file;

// Gives "" when nothing is thrown, so a comparison with an expected message fails in that case as
// well.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(CycleSummary, VersionNumbers) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> v;
  };
  // Covers the upper limit and the value one above it, leading zeros, a lone sign, and a leading
  // space, which is not trimmed.
  const Case cases[] = {{"3", 3},           {"+3", 3},          {"007", 7},         {"4294967295", 4294967295u},
                        {"3.0", std::nullopt}, {"-3", std::nullopt}, {"abc", std::nullopt}, {"4294967296", std::nullopt},
                        {"", std::nullopt},  {"+", std::nullopt},  {" 3", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_version_number(c.text), c.v) << c.text;
}

TEST(CycleSummary, FromTheStoreAndTheNote) {
  TempDir vault;
  // With neither store nor note, the result is made of defaults and is not an error.
  auto s = mission_cycle_summary(vault.path(), "msn_abc");
  EXPECT_EQ(to_json(s).dump(),
            R"({"missionId":"msn_abc","version":1,"cycleStatus":"pushed","partnerName":"","partnerEmail":"","partnerKeyHash":"","events":[]})");
  EXPECT_EQ(error_of([&] { mission_cycle_summary(vault.path(), "msn_a"); }), "invalid mission_id");

  // The quoted "+3" parses as 3, the status key without a value gives "", and the blank stored
  // address gives way to client_email.
  write_file(vault / "M.md", "---\nmission_id: msn_abc\nmission_version: \"+3\"\nmission_cycle_status:\nclient_email: c@x.io\n---\n");
  write_file(vault / ".velto/missions/msn_abc/cycle.json", R"({"missionId":"msn_abc","partnerEmail":"  "})");
  s = mission_cycle_summary(vault.path(), "msn_abc");
  EXPECT_EQ(s.version, 3u);
  EXPECT_EQ(s.cycleStatus, "");
  EXPECT_EQ(s.partnerEmail, "c@x.io");

  // The quotes keep the space in " 3", so it does not parse and the version falls back to 1. The
  // status key is now absent, which brings back "pushed".
  write_file(vault / "M.md", "---\nmission_id: msn_abc\nmission_version: \" 3\"\n---\n");
  s = mission_cycle_summary(vault.path(), "msn_abc");
  EXPECT_EQ(s.version, 1u);
  EXPECT_EQ(s.cycleStatus, "pushed");
  EXPECT_EQ(s.partnerEmail, "");
}

TEST(CycleSnapshots, LatestVersionAndPairs) {
  TempDir vault;
  EXPECT_EQ(error_of([&] { latest_received_version(vault.path(), "msn_abc"); }), "mission cycle snapshots not found");
  std::string dir = cycle_dir(vault.path(), "msn_abc");
  // Writing any file creates the folder, which changes the error from missing snapshots to a
  // missing received text.
  write_file(dir + "/notes.txt", "x");
  EXPECT_EQ(error_of([&] { latest_received_version(vault.path(), "msn_abc"); }), "mission received snapshot not found");

  // Sorted as text, v2 would come last; the expected answer is 10.
  for (const char* v : {"v1", "v2", "v10", "v+4"}) write_file(dir + "/" + v + "/received.md", v);
  write_file(dir + "/v11/sent.md", "x");     // no received text
  write_file(dir + "/v12", "a file");        // not a folder
  write_file(dir + "/v13x/received.md", "x");
  write_file(dir + "/elsewhere/received.md", "x");
  ASSERT_EQ(::symlink((dir + "/v10").c_str(), (dir + "/v99").c_str()), 0);  // a link is not a version folder
  EXPECT_EQ(latest_received_version(vault.path(), "msn_abc"), 10u);

  write_file(dir + "/v1/sent.md", "sent one");
  // v2 has no sent.md, so the sent text comes from v1.
  auto snap = mission_cycle_snapshots(vault.path(), "msn_abc", 2);
  EXPECT_EQ(to_json(snap).dump(), R"({"missionId":"msn_abc","version":2,"sent":"sent one","received":"v2"})");
  write_file(dir + "/v10/sent.md", "sent ten");
  EXPECT_EQ(mission_cycle_snapshots(vault.path(), "msn_abc", std::nullopt).sent, "sent ten");
  // Version 0 has no earlier folder to borrow a sent text from, so reading the pair fails.
  write_file(dir + "/v0/received.md", "r");
  EXPECT_NE(error_of([&] { mission_cycle_snapshots(vault.path(), "msn_abc", 0); }).find("No such file"), std::string::npos);
}

TEST(CycleInvite, RecordsTheDraftAndFillsAnEmptyPartner) {
  TempDir vault;
  EXPECT_EQ(error_of([&] { record_email_invite_composed(vault.path(), "msn_abc", "a@x.io", "A"); }), "mission note not found");
  write_file(vault / "M.md", "---\nmission_id: msn_abc\nmission_version: 2\n---\n");

  // The address is trimmed before it is stored, shown and recorded.
  auto s = record_email_invite_composed(vault.path(), "msn_abc", "  ann@x.io ", "");
  ASSERT_EQ(s.events.size(), 1u);
  const auto& e = s.events[0];
  EXPECT_EQ(e.summary, "Email invitation draft opened for ann@x.io.");
  EXPECT_EQ(e.fields, std::vector<std::string>{"ann@x.io"});
  EXPECT_EQ(e.version, 2u);
  EXPECT_EQ(e.fromAddress, "local");
  EXPECT_FALSE(e.messageId);
  EXPECT_EQ(e.id.size(), std::string("invite_composed:").size() + 8);
  // 16 is the length of "invite_composed:", so just the hash part is searched.
  EXPECT_EQ(e.id.find_first_not_of("0123456789abcdef", 16), std::string::npos);
  EXPECT_TRUE(e.createdAt.ends_with("+00:00"));
  EXPECT_EQ(s.partnerEmail, "ann@x.io");

  s = record_email_invite_composed(vault.path(), "msn_abc", "", " Ann ");
  EXPECT_EQ(s.partnerName, "Ann");
  // The known partner stays, though this invitation is recorded as well.
  s = record_email_invite_composed(vault.path(), "msn_abc", "other@x.io", "Bob");
  EXPECT_EQ(s.partnerName, "Ann");
  EXPECT_EQ(s.partnerEmail, "ann@x.io");
  // With both values blank, the label becomes "recipient" and the event has no fields.
  s = record_email_invite_composed(vault.path(), "msn_abc", " ", "");
  EXPECT_EQ(s.events.back().summary, "Email invitation draft opened for recipient.");
  EXPECT_TRUE(s.events.back().fields.empty());
  EXPECT_EQ(s.events.size(), 4u);
}

}  // namespace
}  // namespace velto::mission_cycle
