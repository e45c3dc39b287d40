/*
 * Exercises certify_mission at two levels: through an in-process dispatcher for argument decoding,
 * and through the velto-cli binary for the full flow. Each test first places a mission note in a
 * temporary vault, since certification writes its result into that note. The local path is checked
 * against a stored fixture, and the relay path against a fake relay that verifies the request's
 * signature. The relay test needs a real keyring, so it runs inside a keyring session.
 */
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "core/process.h"
#include "identity/keychain.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "lib/events.h"
#include "mission_inbox/ingest.h"
#include "mission_inbox/records.h"
#include "platform/secret_store.h"
#include "testing/fake_relay.h"
#include "testing/keyring_session.h"
#include "testing/scoped_env.h"
#include "testing/temp_home.h"

namespace velto::commands::mission {
namespace {

using json::Json;

// Built from the source directory, so the tests find the fixtures whatever the working directory
// is.
const std::string kFixtures = std::string(VELTO_SOURCE_DIR) + "/tests/fixtures/certify/";

// A mission note exactly as the inbox writes it for a new request.
std::string ingested_note(const std::string& vault) {
  // The same parameters give both the note's path and its content, so the mission id used by the
  // calls below, `msn_abc`, has to match the one here.
  auto params = mission_inbox::read_service_request_params(Json{{"missionId", "msn_abc"},
                                                                {"serviceName", "Audit"},
                                                                {"serviceSlug", "audit"},
                                                                {"briefMarkdown", "Check the contract."},
                                                                {"client", {{"email", "ann@example.com"}}},
                                                                {"priceEur", 0}});
  std::string path = mission_inbox::mission_note_path(vault, params);
  testing::write_file(path, mission_inbox::render_mission_note(params, "0123456789abcdef", ""));
  return path;
}

// The object form with all seven fields. The array form used below lists them in this order and
// may stop after `signatureText`, as the five-value case does.
Json certificate() {
  return Json{{"sha256", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
              {"expertName", "Ann Expert"},
              {"expertEdits", Json::array({{{"section", "## Livrable"}, {"agentDraft", "Draft."}, {"humanFinal", "Final."}}})},
              {"auditDurationSeconds", 125},
              {"signatureText", "I reviewed and certify this deliverable."},
              {"agentModel", "claude"},
              {"agentDurationMs", 1234}};
}

// Timestamps of the current time become "{time}".
std::string without_times(const std::string& s) {
  // The fraction is optional but the offset must be +00:00, so 2024-01-02T03:04:05.678+00:00 is
  // replaced while a time ending in Z would be left and show up as a difference.
  static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)");
  return std::regex_replace(s, time, "{time}");
}

struct CertifyCommand : ::testing::Test {
  lib::Answer call(Json args) { return dispatcher.call({"certify_mission", std::move(args), {}}); }
  testing::TempHome home;
  testing::TempDir vault;
  // Removes any relay address set in the developer's environment; with one present, the cases that
  // expect missing credentials could get further than that check.
  testing::ScopedEnv no_address{"VELTO_A2A_ADDRESS", std::nullopt};
  lib::AppState state{std::make_shared<lib::RecordingEventSink>()};
  lib::Dispatcher dispatcher{state};
};

TEST_F(CertifyCommand, DecodesTheCertificateAndTakesTheRelayPathUnlessLocalOnly) {
  ingested_note(vault.path());
  // The shortest accepted array: both agent fields are left out, and the single edit is itself an
  // array of section, draft and final text.
  const std::string five = R"(["ab","Ann",[["## A","d","h"]],61,"ok"])";
  struct Case {
    const char* name;
    Json args;
    std::string answer;  // prefix of the error, or "ok"
  } cases[] = {
      {"five values", {{"certificate", Json::parse(five)}, {"localOnly", true}}, "ok"},
      {"eight values", {{"certificate", Json::parse(R"(["ab","Ann",[],61,"ok",null,null,1])")}, {"localOnly", true}},
       "invalid args `certificate` for command `certify_mission`: invalid length"},
      {"two-value edit", {{"certificate", Json::parse(R"(["ab","Ann",[["## A","d"]],61,"ok"])")}, {"localOnly", true}},
       "invalid args `certificate` for command `certify_mission`: invalid length"},
      {"localOnly missing", {{"certificate", Json::parse(five)}},
       "A2A relay credentials are required before certifying paid missions."},
      {"localOnly null", {{"certificate", Json::parse(five)}, {"localOnly", nullptr}},
       "A2A relay credentials are required before certifying paid missions."},
  };
  // Taken by reference because the mission id and vault are filled in here, which keeps the table
  // to what differs. The cases share one note, and the first of them certifies it.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.args["missionId"] = "msn_abc";
    c.args["vaultPath"] = vault.path();
    auto a = call(c.args);
    if (c.answer == "ok") {
      EXPECT_TRUE(a.ok) << a.value.dump();
    } else {
      // Stops before the string conversion, which would throw on the record that a success
      // answers.
      ASSERT_FALSE(a.ok);
      // Only the beginning is compared, since a length error goes on after the words listed in the
      // table.
      EXPECT_TRUE(a.value.get<std::string>().starts_with(c.answer)) << a.value.dump();
    }
  }
}

TEST_F(CertifyCommand, CliRecordsALocalCertificationInTheNote) {
  const std::string note = ingested_note(vault.path());
  Json args{{"missionId", "msn_abc"}, {"certificate", certificate()}, {"vaultPath", vault.path()}, {"localOnly", true}};
  // HOME points at the temporary home, so the child process works there and not in the real one.
  auto r = process::run({.program = VELTO_CLI,
                         .args = {"certify_mission", json::dump_compact(args)},
                         .env_overrides = {{"HOME", home.path()}}});
  ASSERT_TRUE(r.success()) << r.err;
  // The expected record is parsed and printed again, so the check covers the layout as well as the
  // values; the final newline is added by the command line.
  EXPECT_EQ(r.out, json::dump_pretty(Json::parse(R"({"status":"delivered","delivered":true,)"
                                                 R"("message":"Local certification recorded without Stripe payout."})")) +
                       "\n");
  // The child stamps the note with the current time, so the times are masked before comparing; the
  // fixture holds "{time}" in their place.
  EXPECT_EQ(without_times(testing::read_file(note)), testing::read_file(kFixtures + "local-certified.md"));
}

// The relay path end to end: the key in a real keyring, the credentials in the
// environment, the certify endpoint at the fake relay.
TEST(CertifyCli, RelayPathSignsWithTheKeyringIdentity) {
  // Outside a keyring session the test only hands itself over by name to be run inside one. The
  // string must match the suite and test name above, or the body below would not be the one that
  // runs.
  if (!testing::in_keyring_session()) {
    testing::run_in_keyring_session("CertifyCli.RelayPathSignsWithTheKeyringIdentity");
    return;
  }
  testing::TempDir vault;
  const std::string note = ingested_note(vault.path());
  // The identity is stored in the real keyring before the command starts, because the child
  // process has to load the signing key from there by itself.
  auto store = platform::make_libsecret_store();
  identity::Identity id = identity::keychain::generate_and_store(*store);
  testing::write_file(vault / "_velto/identity.signed.json", Json{{"address", id.address()}}.dump(2));
  testing::FakeRelay relay;
  // The relay needs the public half of the same identity; `signature_valid` below is judged
  // against it.
  relay.set_certify_key(id.public_key_bytes());
  relay.script_certify(testing::FakeRelay::Reply{200, R"({"status":"pending_payout","delivered":false,"message":"Queued."})"});

  // `localOnly` is left out, which counts as false and selects the relay path.
  Json args{{"missionId", "msn_abc"}, {"certificate", certificate()}, {"vaultPath", vault.path()}};
  // Both relay addresses are set, and only the base URL leads to the fake relay. Its /mcp suffix
  // stays in front of the endpoint, giving /mcp/missions/msn_abc/certify. Had the other address
  // been used, no request would arrive and the count below would fail.
  auto r = process::run({.program = VELTO_CLI,
                         .args = {"certify_mission", json::dump_compact(args)},
                         .env_overrides = {{"VELTO_A2A_ADDRESS", id.relay_address()},
                                           {"VELTO_A2A_TOKEN", "tok"},
                                           {"VELTO_A2A_RELAY_URL", "https://unused.example"},
                                           {"VELTO_RELAY_BASE_URL", relay.url() + "/mcp"}}});
  ASSERT_TRUE(r.success()) << r.err;
  EXPECT_EQ(r.out, json::dump_pretty(Json::parse(R"({"status":"pending_payout","delivered":false,"message":"Queued."})")) + "\n");
  auto reqs = relay.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_TRUE(reqs[0].signature_valid);
  EXPECT_EQ(reqs[0].path, "/mcp/missions/msn_abc/certify");
  // The status in the relay's reply must reach the note too, not just the printed answer.
  EXPECT_NE(testing::read_file(note).find("mission_status: pending_payout\n"), std::string::npos);
}

}  // namespace
}  // namespace velto::commands::mission
