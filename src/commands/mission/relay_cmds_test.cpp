/*
 * Runs the inbox poll and the outbound send through the dispatcher, against a fake relay on plain
 * http and a temporary vault. Tests queue messages for the lowered address, poll, and compare the
 * summary, the notes in the vault and the acknowledgement requests. Scripted relay answers stand
 * in until they are replaced or reset, so several tests poll more than once to see what returns
 * after a failure.
 */
#include "commands/mission/relay_cmds.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "a2a/relay_client.h"
#include "core/fs.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "lib/events.h"
#include "mission_inbox/attachments.h"
#include "testing/cycle_client.h"
#include "testing/fake_relay.h"
#include "testing/git_http_server.h"
#include "testing/temp_home.h"
#include "testing/scoped_env.h"

namespace velto::commands::mission {
namespace {

using json::Json;
using testing::FakeRelay;
using testing::ScopedEnv;

Json request(std::string id, std::string service = "Audit") {
  return Json{{"jsonrpc", "2.0"},
              {"method", "service/request"},
              {"params",
               {{"missionId", std::move(id)},
                {"serviceName", std::move(service)},
                {"serviceSlug", "audit"},
                {"briefMarkdown", "Hello"},
                {"client", {{"email", "ann@example.com"}}},
                {"priceEur", 100}}}};
}

// Member order matters here: relay must exist before url is set from relay.url(), the sink before
// state, and state before the dispatcher.
struct App : ::testing::Test {
  App() : address("VELTO_A2A_ADDRESS", "ABCdef"), token("VELTO_A2A_TOKEN", "tok"), url("VELTO_A2A_RELAY_URL", relay.url()) {
    state.relay_calls = http::CallSettings{std::chrono::milliseconds(5000), ""};
  }
  lib::Answer call(const std::string& name, Json args) { return dispatcher.call({name, std::move(args), {}}); }
  // Expects the command itself to succeed. Trouble with single messages does not make it fail and
  // shows up in the summary's errors.
  Json poll(Json extra = Json::object()) {
    extra["vaultPath"] = vault.path();
    auto a = call("a2a_poll_inbox", extra);
    EXPECT_TRUE(a.ok) << a.value.dump();
    return a.value;
  }
  // Picks the acknowledgements by path ending, so a test can count the requests as well as read
  // their ids.
  std::vector<FakeRelay::Recorded> acks() {
    std::vector<FakeRelay::Recorded> out;
    for (auto& r : relay.requests())
      if (r.path.ends_with("/ack")) out.push_back(r);
    return out;
  }

  testing::TempHome home;
  testing::TempDir vault;
  FakeRelay relay;
  ScopedEnv address, token, url;
  std::shared_ptr<lib::RecordingEventSink> sink = std::make_shared<lib::RecordingEventSink>();
  lib::AppState state{sink};
  lib::Dispatcher dispatcher{state};
};

TEST_F(App, RoutesEveryMessageAndAcknowledgesAllButFailures) {
  Json inquiry = request("msn_inquiry1");
  inquiry["method"] = "service/inquiry";
  Json cased = request("msn_cased01");
  cased["method"] = "Mission/Update";
  // "inquiry" has full request params and differs in method alone, "cased" checks that methods are
  // compared exactly, and "shortid" has an invalid mission id.
  const std::pair<const char*, Json> inbox[] = {
      {"req", request("msn_abc123")},
      {"text", "just text"},
      {"nomethod", {{"params", request("msn_x1234")["params"]}}},
      {"inquiry", inquiry},
      {"shortid", request("msn_ab")},
      {"cased", cased},
      {"update", {{"method", "mission/update"}, {"params", Json::object()}}},
      {"opened", {{"method", "mission/opened"}, {"params", Json::object()}}},
      {"req", request("msn_abc123")},  // the same id twice: handled twice, sent twice
  };
  // The inbox is under the lowered address although the environment says "ABCdef"; the poll has to
  // lower it to find these messages.
  for (const auto& [id, payload] : inbox) relay.add_message("abcdef", id, payload);
  Json s = poll();
  // Cycle messages whose params do not read are ignored (and acknowledged) by the cycle.
  EXPECT_EQ(s.dump(), Json({{"ingested", 1}, {"cycleUpdates", 0}, {"cycleOpened", 0}, {"cycleRejected", 0},
                            {"already_existed", 1}, {"ignored", 7}, {"errors", Json::array()}, {"acked", 9}})
                          .dump());
  ASSERT_EQ(acks().size(), 1u);
  // One request carries the ids in inbox order, the repeated one included.
  EXPECT_EQ(acks()[0].body, R"({"ids":["req","text","nomethod","inquiry","shortid","cased","update","opened","req"]})");
  std::string note = testing::read_file(vault / "Inbox/Mission - Audit - ann.md");
  // The note keeps the expert address as configured, capitals and all.
  EXPECT_NE(note.find("expert_address: \"ABCdef\""), std::string::npos);
  EXPECT_NE(note.find("paid_at: \""), std::string::npos);
  EXPECT_NE(note.find("+00:00\""), std::string::npos);
}

TEST_F(App, SignedCycleMessagesReachTheCycle) {
  Json params = {{"messageId", "o1"},
                 {"missionId", "msn_abc123"},
                 {"version", 1},
                 {"fromAddress", testing::kTestAddress},
                 {"openedAt", "2025-01-02T10:00:00Z"},
                 {"createdAt", "2025-01-02T09:00:00Z"},
                 {"metadata", {{"publicKey", testing::kTestPublicKey}}}};
  Json opened = testing::signed_message("mission/opened", params);
  // A new message id, signed afresh, so the altered message is judged by its signature and not
  // taken for a replay of "o1".
  params["messageId"] = "o2";
  Json flipped = testing::signed_message("mission/opened", params);
  std::string sig = flipped["params"]["signature"];
  // Swaps in a letter that is sure to differ from the one there, keeping the signature's length.
  sig[5] = sig[5] == 'a' ? 'b' : 'a';
  flipped["params"]["signature"] = sig;
  relay.add_message("abcdef", "first", opened);
  relay.add_message("abcdef", "replay", opened);
  relay.add_message("abcdef", "forged", flipped);
  Json s = poll();
  EXPECT_EQ(s["cycleOpened"], 1);
  EXPECT_EQ(s["already_existed"], 1);
  EXPECT_EQ(s["cycleRejected"], 1);
  EXPECT_EQ(s["errors"], Json::array());
  // Opened, replayed and rejected messages are all acknowledged, so the forged one does not come
  // back.
  EXPECT_EQ(s["acked"], 3);
}

TEST_F(App, ExpertAddressAndEmptyInbox) {
  // An empty inbox is a successful poll with zero counts.
  EXPECT_EQ(poll()["acked"], 0);
  EXPECT_TRUE(acks().empty());  // nothing to acknowledge: no request
  relay.add_message("abcdef", "a", request("msn_spaces1", "One"));
  relay.add_message("abcdef", "b", request("msn_spaces2", "Two"));
  // Blanks count as no address, so the configured one is used; " me " further down is taken as it
  // is, spaces included.
  poll({{"expertAddress", "   "}});
  EXPECT_NE(testing::read_file(vault / "Inbox/Mission - One - ann.md").find("expert_address: \"ABCdef\""),
            std::string::npos);
  relay.add_message("abcdef", "c", request("msn_spaces3", "Three"));
  poll({{"expertAddress", " me "}});
  EXPECT_NE(testing::read_file(vault / "Inbox/Mission - Three - ann.md").find("expert_address: \" me \""),
            std::string::npos);
}

// Covers the two ways a message returns: handled but not acknowledged, and not handled at all.
TEST_F(App, FailedAckAndFailedIngestComeBack) {
  relay.add_message("abcdef", "a", request("msn_abc123"));
  relay.script_ack(FakeRelay::Reply{500, "boom", "text/plain"});
  Json s = poll();
  // The note is written although the acknowledgement fails, and the command reports both.
  EXPECT_EQ(s["ingested"], 1);
  EXPECT_EQ(s["errors"], Json::array({"ack: A2A relay returned 500: boom"}));
  EXPECT_EQ(s["acked"], 0);
  // Lets the relay accept acknowledgements again. The message is still queued, is recognised by
  // its existing note and is now acknowledged.
  relay.script_ack(std::nullopt);
  s = poll();
  EXPECT_EQ(s["already_existed"], 1);
  EXPECT_EQ(s["acked"], 1);

  std::filesystem::remove_all(vault / "Inbox");
  // A plain file in the place of the Inbox folder makes writing any note there impossible.
  testing::write_file(vault / "Inbox", "a file");
  relay.add_message("abcdef", "b", request("msn_blocked"));
  s = poll();
  ASSERT_EQ(s["errors"].size(), 1u);
  // Only the start is compared, since the rest is the wording of the underlying error.
  EXPECT_EQ(s["errors"][0].get<std::string>().rfind("ingest msn_blocked: ", 0), 0u) << s.dump();
  EXPECT_EQ(s["acked"], 0);
  EXPECT_EQ(poll()["errors"].size(), 1u);  // still in the inbox
}

TEST_F(App, PollFailuresBeforeAnyMessage) {
  auto a = call("a2a_poll_inbox", {{"vaultPath", vault / "missing"}});
  EXPECT_EQ(a.value, "Vault path does not exist: " + (vault / "missing"));
  relay.script_inbox(FakeRelay::Reply{401, "unauthorized", "text/plain"});
  EXPECT_EQ(call("a2a_poll_inbox", {{"vaultPath", vault.path()}}).value, "A2A relay returned 401: unauthorized");
  // One entry that does not decode fails the whole poll: no message is handled and nothing is
  // acknowledged.
  relay.script_inbox(FakeRelay::Reply{200, R"({"messages":[{"id":"a","payload":{},"timestamp":"now"}]})"});
  EXPECT_EQ(call("a2a_poll_inbox", {{"vaultPath", vault.path()}}).value,
            "A2A invalid response: could not parse inbox: error decoding response body");
  EXPECT_TRUE(acks().empty());
}

TEST_F(App, AttachmentsOfANewNote) {
  relay.serve_file("/a.txt", {"A"});
  relay.serve_file("/c.txt", {"C"});
  Json r = request("msn_files01");
  // The missing file stands between two good ones, to show that a failure does not stop the
  // downloads after it.
  r["params"]["attachments"] = Json::array({{{"name", "a.txt"}, {"url", relay.url() + "/a.txt"}},
                                            {{"name", "b.txt"}, {"url", relay.url() + "/missing"}},
                                            {{"name", "c.txt"}, {"url", relay.url() + "/c.txt"}}});
  relay.add_message("abcdef", "m", r);
  Json s = poll();
  EXPECT_EQ(s["ingested"], 1);
  EXPECT_EQ(s["errors"], Json::array({"msn_files01: b.txt returned status 404 Not Found"}));
  // A failed attachment does not hold the message back: it is acknowledged in the same poll.
  EXPECT_EQ(s["acked"], 1);
  EXPECT_EQ(testing::read_file(vault / "Attachments/msn_files01/a.txt"), "A");
  EXPECT_EQ(testing::read_file(vault / "Attachments/msn_files01/c.txt"), "C");
  EXPECT_FALSE(fs::exists(vault / "Attachments/msn_files01/b.txt"));
  // The failure is also listed in the note itself, just ahead of the draft section.
  EXPECT_NE(testing::read_file(vault / "Inbox/Mission - Audit - ann.md")
                .find(":**\n- b.txt returned status 404 Not Found\n\n## Brouillon de l'agent"),
            std::string::npos);

  // Sent again: a replay, and nothing is downloaded again.
  const std::size_t before = relay.requests().size();
  // The first copy was acknowledged, so the message is queued anew for the poll to see it again.
  relay.add_message("abcdef", "m", r);
  s = poll();
  EXPECT_EQ(s["already_existed"], 1);
  EXPECT_EQ(s["errors"], Json::array());
  const auto after = relay.requests();
  // Relay calls have paths under /a2a/, while a download would appear as /a.txt or the like.
  for (std::size_t i = before; i < after.size(); ++i) EXPECT_EQ(after[i].path.rfind("/a2a/", 0), 0u) << after[i].path;
}

TEST_F(App, SendsTheOutboundPayload) {
  // Blanks around the values, a blank subject and a whole-number price each leave a trace in the
  // expected body below.
  Json req = {{"recipientAddress", " AbC123 "}, {"method", "request"}, {"briefMarkdown", " Hi "},
              {"subject", "  "}, {"dueDate", " soon "}, {"priceEur", 150}};
  // A 201 answer is accepted as well as 200, and its body is passed back as relayResponse.
  relay.script_send(FakeRelay::Reply{201, R"({"ok":true})"});
  auto a = call("a2a_send_outbound_message", {{"request", req}});
  ASSERT_TRUE(a.ok) << a.value.dump();
  EXPECT_EQ(a.value.dump(), R"({"method":"service/request","recipientAddress":"abc123","relayResponse":{"ok":true}})");
  auto sent = relay.requests().back();
  EXPECT_EQ(sent.path, "/a2a/abc123/send");
  EXPECT_EQ(sent.header("X-Velto-Address"), "ABCdef");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
  Json body = json::parse(sent.body);
  std::string id = body["id"];
  // The id is generated per message, so it is read from the body and put into the expected text.
  // The blank subject is gone and 150 has become 150.0.
  EXPECT_EQ(sent.body, R"({"id":")" + id +
                           R"(","jsonrpc":"2.0","method":"service/request","params":{"briefMarkdown":"Hi","dueDate":"soon","priceEur":150.0}})");

  // Success without a body is still an error, as the answer has to be JSON.
  relay.script_send(FakeRelay::Reply{200, ""});
  EXPECT_EQ(call("a2a_send_outbound_message", {{"request", req}}).value,
            "A2A invalid response: could not parse send response: error decoding response body");

  struct Case {
    Json request;
    std::string want;
  };
  // The first case has both values blank and shows that the recipient is checked first. A null
  // subject is refused, although leaving it out is fine.
  const Case checks[] = {
      {{{"recipientAddress", " "}, {"method", "invite"}, {"briefMarkdown", " "}}, "Recipient address is required."},
      {{{"recipientAddress", "x"}, {"method", "invite"}}, "Brief is required."},
      {{{"recipientAddress", "x"}, {"method", "Request"}, {"briefMarkdown", "b"}}, "unknown variant `Request`"},
      {{{"recipientAddress", "x"}, {"method", "inquiry"}, {"subject", nullptr}, {"briefMarkdown", "b"}}, "invalid type: null"},
  };
  // With the address unset, these errors prove that the request is checked before the credentials.
  ScopedEnv no_creds("VELTO_A2A_ADDRESS", std::nullopt);
  for (const auto& c : checks) {
    auto e = call("a2a_send_outbound_message", {{"request", c.request}});
    EXPECT_FALSE(e.ok);
    EXPECT_NE(e.value.get<std::string>().find(c.want), std::string::npos) << e.value.dump();
  }
  // This request is valid, given as a short array, so the missing credentials come to light at
  // last.
  EXPECT_EQ(call("a2a_send_outbound_message",
                 {{"request", Json::array({"x", "inquiry", "", "brief"})}}).value,
            "A2A not configured: missing relay credentials (env vars or ~/.velto/sync/state.json)");
}

}  // namespace
}  // namespace velto::commands::mission
