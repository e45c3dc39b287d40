/*
 * Exercises the HTTP client and the shared call steps against a real server on the loopback
 * interface. Each networked test starts its own `LoopbackServer` on a free port, sends requests to
 * its fixed routes and checks the answer or the kind of failure. The reason phrase test needs no
 * server.
 */
#include "core/http.h"
#include "core/http_call.h"

#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "testing/gate.h"

namespace velto::http {
namespace {

// Starts listening in the constructor and stops in the destructor, so a test needs only a local
// variable. The handlers capture `this`, so the object must stay where it was built.
class LoopbackServer {
 public:
  LoopbackServer() {
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string names;
      // Only the "X-" headers are echoed, which leaves out those the client adds itself, such as
      // Host.
      for (const auto& [k, v] : req.headers)
        if (k.rfind("X-", 0) == 0) names += k + "=" + v + ";";
      res.status = 201;
      res.set_header("X-Answer", "yes");
      res.set_content(req.body + "|" + names, "text/plain");
    });
    server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      slow.wait();
      res.set_content("late", "text/plain");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/echo");
    });
    // A body that breaks off after its first bytes.
    server.Get("/partial", [](const httplib::Request&, httplib::Response& res) {
      // The first call writes 5 bytes at offset 0 and returns true; the next one comes at offset 5
      // and returns false, which cuts the chunked answer off before its closing chunk.
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) sink.write("begun", 5);
        return offset == 0;
      });
    });
    port = server.bind_to_any_port("127.0.0.1");
    // The port is bound before the thread starts, so `port` is known by then; the loop below waits
    // until the server is running, so that neither a request nor `stop` comes too early.
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~LoopbackServer() {
    // The gate must open first: a handler still waiting in "/slow" would keep the server thread
    // from ending, and `join` would hang.
    slow.open();
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  velto::testing::Gate slow;  // "/slow" answers only once the test is over
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

TEST(Http, SendsBodyAndHeadersAndReturnsAnyStatus) {
  LoopbackServer s;
  auto r = send({.method = "POST", .url = s.url("/echo"), .headers = {{"X-One", "1"}, {"X-Two", "2"}},
                 .body = "payload"});
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, "payload|X-One=1;X-Two=2;");
  EXPECT_EQ(r.header("x-answer"), "yes");
  // No route matches this path, and the server's 404 comes back as a plain status without a throw.
  EXPECT_EQ(send({.url = s.url("/missing")}).status, 404);
}

TEST(Http, NoRedirectsUnlessAskedAndTimeLimit) {
  LoopbackServer s;
  EXPECT_EQ(send({.url = s.url("/moved")}).status, 302);
  try {
    // The handler cannot answer until `s` is destroyed, so the 200 ms limit is sure to run out
    // first.
    send({.url = s.url("/slow"), .timeout = std::chrono::milliseconds(200)});
    FAIL();
  } catch (const TransportError& e) {
    EXPECT_TRUE(e.timed_out);
  }
}

TEST(Http, ConnectionRefusedIsTransportError) {
  int port;
  {
    // The inner scope ends the server but keeps its port number, which gives an address where
    // nothing listens any more.
    LoopbackServer s;
    port = s.port;
  }
  EXPECT_THROW(send({.url = "http://127.0.0.1:" + std::to_string(port) + "/"}), TransportError);
}

// The shared call steps: a credential only to an accepted address, the body capped, kept,
// thrown away or left unread, and the failures told apart.
TEST(HttpCall, ChecksReadsAndClassifies) {
  LoopbackServer s;
  // Gives the kind's number, a colon and the message, or "none" when nothing was thrown. The kinds
  // have one-digit numbers, so `substr(0, 2)` below compares the kind alone.
  auto kind_of = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const CallError& e) {
      return std::to_string(static_cast<int>(e.kind)) + ":" + e.what();
    }
    return "none";
  };
  using K = CallError::Kind;
  auto tag = [](K k) { return std::to_string(static_cast<int>(k)) + ":"; };
  const CallSettings quick{std::chrono::milliseconds(200), ""};
  const CallSettings normal{std::chrono::milliseconds(20000), ""};

  Request secret{.url = "http://example.org/x", .carries_secret = true};
  // The refusal comes before anything is sent, so this test does not contact the named host.
  EXPECT_EQ(kind_of([&] { call(secret, normal); }), tag(K::Refused) + check_update_address(secret.url));
  Request echo{.method = "POST", .url = s.url("/echo"), .body = std::string(100, 'b'), .carries_secret = true};
  // Plain http is accepted here despite the credential because the host is 127.0.0.1.
  EXPECT_EQ(call(echo, normal).body, std::string(100, 'b') + "|");
  // The answer is 100 bytes of body plus "|", 101 in all: a cap of 101 just fits and the cap of
  // 100 below is exceeded.
  EXPECT_EQ(call(echo, normal, {.cap = 101}).body, std::string(100, 'b') + "|");
  EXPECT_EQ(kind_of([&] { call(echo, normal, {.cap = 100}); }).substr(0, 2), tag(K::TooLarge));
  // "/echo" answers 201, so asking for 200 only leaves the body unread but still reports the
  // status.
  auto unread = call(echo, normal, {.only_status = 200});
  EXPECT_EQ(unread.status, 201);
  EXPECT_EQ(unread.body, "");
  auto discarded = call(echo, normal, {.mode = BodyRule::Mode::Discard});
  EXPECT_EQ(discarded.status, 201);
  EXPECT_EQ(discarded.body, "");

  // The cap sends this call through the chunk callback, while the next one takes the direct path
  // to `send`; both must report a time limit before any body as a transport failure.
  EXPECT_EQ(kind_of([&] { call({.url = s.url("/slow")}, quick, {.cap = 10}); }).substr(0, 2), tag(K::Transport));
  EXPECT_EQ(kind_of([&] { call({.url = s.url("/slow")}, quick); }).substr(0, 2), tag(K::Transport));
  // "begun" arrives before the break, which makes this a body failure and not a transport one.
  EXPECT_EQ(kind_of([&] { call({.url = s.url("/partial")}, normal, {.cap = 100}); }).substr(0, 2), tag(K::Body));
}

TEST(Http, ReasonPhrases) {
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(203), "Non Authoritative Information");
  EXPECT_EQ(reason_phrase(429), "Too Many Requests");
  EXPECT_FALSE(reason_phrase(599));
  EXPECT_FALSE(reason_phrase(0));
}

}  // namespace
}  // namespace velto::http
