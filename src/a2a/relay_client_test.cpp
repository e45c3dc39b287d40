/*
 * Checks how credentials are read, how relay URLs are built and how the three requests behave
 * against a fake relay. Polling and acknowledging take no credentials as arguments, so the tests
 * steer them through environment variables and a temporary home folder. The fixture ties these
 * together: it starts the relay, puts its URL into the environment and keeps client settings that
 * go into each call. A test then queues messages or scripts a reply, makes the call, and compares
 * the result, the recorded requests or the error's display text.
 */
#include "a2a/relay_client.h"

#include <gtest/gtest.h>

#include "testing/errors.h"
#include "testing/fake_relay.h"
#include "testing/git_http_server.h"
#include "testing/temp_home.h"
#include "testing/scoped_env.h"

namespace velto::a2a {
namespace {

using testing::FakeRelay;
using testing::ScopedEnv;
using testing::TempHome;

// The display text of the relay error a call fails with.
constexpr auto error_of = &testing::error_of<A2AError>;

// Clears the three variables for one test; a value given sets it.
struct RelayEnv {
  ScopedEnv address, token, url;
  RelayEnv(std::optional<std::string> a, std::optional<std::string> t, std::optional<std::string> u)
      : address("VELTO_A2A_ADDRESS", std::move(a)), token("VELTO_A2A_TOKEN", std::move(t)),
        url("VELTO_A2A_RELAY_URL", std::move(u)) {}
};

// Each row gives the three variables and the file contents; a row whose `want` is left empty
// expects no credentials at all.
TEST(ReadSyncState, EnvironmentThenFile) {
  const std::string file_creds = R"({"address":"F1","token":"ft","relayUrl":"https://f.example","extra":[1]})";
  struct Case {
    const char* name;
    std::optional<std::string> address, token, url;
    std::optional<std::string> file;  // state.json contents
    std::optional<A2ASyncState> want;
  };
  // The sources are not blended. In the second row the address E1 has no token beside it, so E1 is
  // dropped and all three values come from the file. In the third row two empty strings are enough
  // to keep the file from being read.
  const Case cases[] = {
      {"env wins", "E1", "et", "https://e.example", file_creds, A2ASyncState{"E1", "et", "https://e.example"}},
      {"address without token: the file decides", "E1", std::nullopt, std::nullopt, file_creds,
       A2ASyncState{"F1", "ft", "https://f.example"}},
      {"empty values count as set", "", "", std::nullopt, file_creds, A2ASyncState{"", "", DEFAULT_RELAY_URL}},
      {"no relay url: the built-in one", " AbC ", "t", std::nullopt, std::nullopt,
       A2ASyncState{" AbC ", "t", DEFAULT_RELAY_URL}},
      {"file without relayUrl", std::nullopt, std::nullopt, std::nullopt, R"({"address":"a","token":"t"})",
       std::nullopt},
      {"file with null relayUrl", std::nullopt, std::nullopt, std::nullopt,
       R"({"address":"a","token":"t","relayUrl":null})", std::nullopt},
      {"file with a key twice", std::nullopt, std::nullopt, std::nullopt,
       R"({"address":"a","address":"b","token":"t","relayUrl":"u"})", std::nullopt},
      {"file with trailing text", std::nullopt, std::nullopt, std::nullopt, file_creds + " x", std::nullopt},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A home for this row alone, so a state.json written for an earlier row cannot answer for this
    // one.
    TempHome home;
    RelayEnv env(c.address, c.token, c.url);
    if (c.file) testing::write_file(home / ".velto/sync/state.json", *c.file);
    auto got = read_sync_state();
    // This has to be an ASSERT: it ends the test when only one side has a value, before the lines
    // below dereference `c.want`.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->address, c.want->address);
      EXPECT_EQ(got->token, c.want->token);
      EXPECT_EQ(got->relayUrl, c.want->relayUrl);
    }
  }
}

TEST(RelayUrls, BaseRuleAndAddressSegments) {
  const std::pair<const char*, const char*> bases[] = {
      {"https://r.example/", "https://r.example"},
      {"  https://r.example/mcp/ \t", "https://r.example"},
      {"https://r.example/mcp/mcp", "https://r.example"},
      {"https://r.example/api/mcp", "https://r.example/api"},
      {"https://r.example//mcp", "https://r.example/"},
  };
  for (auto [in, want] : bases) EXPECT_EQ(relay_base(in), want) << in;

  // Mixed case in the address and "/mcp/" in the base make each URL below depend on both
  // normalisations.
  A2ASyncState c{"ABCdef", "t", "https://r.example/mcp/"};
  EXPECT_EQ(poll_inbox_url(c), "https://r.example/a2a/abcdef");
  EXPECT_EQ(ack_inbox_url(c), "https://r.example/a2a/abcdef/ack");
  EXPECT_EQ(send_message_url(c, "  XYZ "), "https://r.example/a2a/xyz/send");
  EXPECT_EQ(send_message_url(c, "0123456789abcdef"), "https://r.example/a2a/0123456789abcdef/send");
  // Not lower-cased past ASCII, and a slash cannot retarget the request.
  EXPECT_EQ(send_message_url(c, "\xC3\x89t/../x"), "https://r.example/a2a/%C3%89t%2F..%2Fx/send");
  // The recipient is trimmed before the emptiness check, so three blanks count as no recipient.
  EXPECT_EQ(error_of([&] { send_message_url(c, "   "); }), "A2A invalid request: recipient address is required");
  // Percent-encoding leaves dots as they are, and URL handling resolves "." and ".." as path
  // steps, which would change the endpoint. The poll call tests the configured address, the send
  // call the recipient.
  for (const char* dots : {".", ".."}) {
    c.address = dots;
    EXPECT_THROW(poll_inbox_url(c), A2AError) << dots;
    EXPECT_THROW(send_message_url(c, dots), A2AError) << dots;
  }
}

// A fake relay with credentials pointing at it and short limits.
struct RelayFixture : ::testing::Test {
  // `env` needs `relay.url()`, so `relay` must stay declared before it: members are initialised in
  // declaration order, whatever the order written here.
  explicit RelayFixture(FakeRelay::Options o = {}) : relay(o), env("ABCdef", "tok-123", relay.url()) {
  }
  TempHome home;
  FakeRelay relay;
  RelayEnv env;
  // Carries the relay's own certificate file, which the HTTPS tests need, and 5 seconds in place
  // of the usual 20.
  RelayClient client{std::chrono::milliseconds(5000), relay.ca_file()};
};

TEST_F(RelayFixture, PollCarriesBothHeadersAckOnlyTheToken) {
  // Filed under the lower-case address because that is what the request path contains, although
  // the environment says "ABCdef".
  relay.add_message("abcdef", "m1", {{"method", "x"}});
  relay.add_message("abcdef", "m2", nullptr);
  auto messages = poll_inbox(client);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, "m1");
  // A null payload is accepted as a value; a message with no payload key at all is refused, as a
  // row of PollFailures shows.
  EXPECT_TRUE(messages[1].payload.is_null());
  EXPECT_EQ(ack_messages({"m1", "m2"}, client), 2u);
  auto reqs = relay.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/a2a/abcdef");
  // The header carries the address as configured, in contrast to the lower-cased path above.
  EXPECT_EQ(reqs[0].header("X-Velto-Address"), "ABCdef");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(reqs[1].path, "/a2a/abcdef/ack");
  EXPECT_EQ(reqs[1].body, R"({"ids":["m1","m2"]})");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer tok-123");
  EXPECT_FALSE(reqs[1].header("X-Velto-Address"));
  EXPECT_TRUE(poll_inbox(client).empty());  // acknowledged messages are gone
  EXPECT_EQ(ack_messages({}, client), 0u);
  // The three are the first poll, the acknowledgement and the second poll.
  EXPECT_EQ(relay.requests().size(), 3u);  // no request for nothing to acknowledge
}

TEST_F(RelayFixture, PollFailures) {
  struct Case {
    FakeRelay::Reply reply;
    const char* want;
  };
  // Only the first row fails on its status, and its text quotes the body. The others arrive with
  // 200 and share one decoding text, so neither the bad field nor the body shows up in it.
  const Case cases[] = {
      {{401, "unauthorized", "text/plain"}, "A2A relay returned 401: unauthorized"},
      {{200, "<html>", "text/html"}, "A2A invalid response: could not parse inbox: error decoding response body"},
      {{200, R"({"messages":[{"id":"a","payload":{},"timestamp":"1"}]})"},
       "A2A invalid response: could not parse inbox: error decoding response body"},
      {{200, R"({"messages":[{"id":"a","payload":{},"timestamp":1.5}]})"},
       "A2A invalid response: could not parse inbox: error decoding response body"},
      {{200, R"({"messages":[{"id":"a","payload":{},"timestamp":null}]})"},
       "A2A invalid response: could not parse inbox: error decoding response body"},
      {{200, R"({"messages":[{"id":7,"payload":{}}]})"},
       "A2A invalid response: could not parse inbox: error decoding response body"},
      {{200, R"({"messages":[{"id":"a"}]})"}, "A2A invalid response: could not parse inbox: error decoding response body"},
      {{200, R"({"other":[]})"}, "A2A invalid response: could not parse inbox: error decoding response body"},
      // A number no double holds is a fault of the text like any other.
      {{200, R"({"messages":[{"id":"a","payload":{"priceEur":1e400}}]})"},
       "A2A invalid response: could not parse inbox: error decoding response body"},
  };
  for (const auto& c : cases) {
    relay.script_inbox(c.reply);
    EXPECT_EQ(error_of([&] { poll_inbox(client); }), c.want) << c.reply.body;
  }
  // Two accepted forms: an object whose timestamp is left out, though an explicit null is refused
  // above, and an array holding id, payload and timestamp by position, which is where the 7 comes
  // from.
  relay.script_inbox(FakeRelay::Reply{200, R"({"messages":[{"id":"a","payload":1},["b",{},7]]})"});
  auto ok = poll_inbox(client);
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_EQ(ok[1].timestamp, 7);
}

TEST_F(RelayFixture, AckAnswers) {
  struct Case {
    FakeRelay::Reply reply;
    std::uint64_t want;
  };
  // Three ids are sent, one of them twice, and the fallback count is 3, so duplicates are counted.
  // A count from the relay is taken as it stands, even 9 for three ids. The comma operator scripts
  // the reply before the call.
  for (const auto& c : {Case{{200, "{}"}, 3}, Case{{200, R"({"acked":null})"}, 3}, Case{{200, R"({"acked":9})"}, 9}})
    EXPECT_EQ((relay.script_ack(c.reply), ack_messages({"a", "a", "b"}, client)), c.want) << c.reply.body;
  relay.script_ack(FakeRelay::Reply{500, "boom", "text/plain"});
  EXPECT_EQ(error_of([&] { ack_messages({"a"}, client); }), "A2A relay returned 500: boom");
  // The count is unsigned, so a negative number is a decoding failure and does not wrap to a huge
  // value.
  relay.script_ack(FakeRelay::Reply{200, R"({"acked":-1})"});
  EXPECT_EQ(error_of([&] { ack_messages({"a"}, client); }),
            "A2A invalid response: could not parse ack response: error decoding response body");
}

TEST_F(RelayFixture, NoTokenOffLoopbackOverPlainHttpAndNoneWithoutCredentials) {
  // Replaces the fixture's relay address for the rest of this test with a private network address,
  // which is not loopback.
  ScopedEnv off("VELTO_A2A_RELAY_URL", "http://192.168.1.10:9");
  EXPECT_EQ(error_of([&] { poll_inbox(client); }),
            "A2A transport error: poll inbox failed: only https addresses are accepted (http://192.168.1.10:9/a2a/abcdef)");
  EXPECT_NE(error_of([&] { ack_messages({"a"}, client); }).find("A2A transport error: ack failed: only https"), std::string::npos);
  EXPECT_TRUE(relay.requests().empty());
  // Without a token the environment no longer supplies credentials and the temporary home has no
  // state.json, so the error changes from transport to not configured.
  ScopedEnv no_token("VELTO_A2A_TOKEN", std::nullopt);
  EXPECT_EQ(error_of([&] { poll_inbox(client); }),
            "A2A not configured: missing relay credentials (env vars or ~/.velto/sync/state.json)");
}

TEST_F(RelayFixture, TimeLimitIsATransportError) {
  // The reply is held back for 3000 ms against a limit of 200 ms, so the limit runs out first by a
  // wide margin.
  client = RelayClient{std::chrono::milliseconds(200), ""};
  relay.script_inbox(FakeRelay::Reply{200, R"({"messages":[]})", "application/json", std::chrono::milliseconds(3000)});
  auto e = error_of([&] { poll_inbox(client); });
  // Only the start is compared, since the rest of the text comes from the HTTP layer. `rfind` with
  // position 0 is a prefix test.
  EXPECT_EQ(e.rfind("A2A transport error: poll inbox failed: ", 0), 0u) << e;
  EXPECT_EQ(e.find("tok-123"), std::string::npos);
}

// The option goes through the base constructor because the base creates the relay and reads its
// URL before this constructor's body would run.
struct HttpsRelayFixture : RelayFixture {
  HttpsRelayFixture() : RelayFixture(FakeRelay::Options{.https = true}) {}
};

TEST_F(HttpsRelayFixture, TrustsOnlyTheGivenCertificate) {
  relay.add_message("abcdef", "m1", {{"method", "x"}});
  EXPECT_EQ(poll_inbox(client).size(), 1u);
  // The default settings do not name the fake relay's certificate, so the same poll that just
  // succeeded must now fail.
  client = relay_client();
  EXPECT_EQ(error_of([&] { poll_inbox(client); }).rfind("A2A transport error: poll inbox failed: ", 0), 0u);
}

}  // namespace
}  // namespace velto::a2a
