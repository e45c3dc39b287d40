#include "core/http.h"

#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "testing/gate.h"

namespace velto::http {
namespace {

class LoopbackServer {
 public:
  LoopbackServer() {
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string names;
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
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~LoopbackServer() {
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
  EXPECT_EQ(send({.url = s.url("/missing")}).status, 404);
}

TEST(Http, NoRedirectsUnlessAskedAndTimeLimit) {
  LoopbackServer s;
  EXPECT_EQ(send({.url = s.url("/moved")}).status, 302);
  try {
    send({.url = s.url("/slow"), .timeout = std::chrono::milliseconds(200)});
    FAIL();
  } catch (const TransportError& e) {
    EXPECT_TRUE(e.timed_out);
  }
}

TEST(Http, ConnectionRefusedIsTransportError) {
  int port;
  {
    LoopbackServer s;
    port = s.port;
  }
  EXPECT_THROW(send({.url = "http://127.0.0.1:" + std::to_string(port) + "/"}), TransportError);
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
