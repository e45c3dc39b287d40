/*
 * Runs provider turns over real HTTP against an in-process loopback server that answers by path
 * and records what it received. Tests compare what the caller gets (answer, events or error text)
 * with the path, headers and body on the server's side. The base address given to a provider picks
 * the answer, so a prefix such as /empty or /moved selects one failure. The request timeout, the
 * environment and the secret store belong to the whole process, so tests that change them undo the
 * change.
 */
#include "ai_models/chat.h"

#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "ai_models/keychain.h"
#include "core/error.h"
#include "lib/dispatcher.h"
#include "platform/secret_store.h"
#include "testing/gate.h"
#include "testing/keyring_session.h"
#include "testing/temp_home.h"

namespace velto::ai_models {
namespace {
using json::Json;
using E = ai_stream::StreamEvent;

// A loopback provider that speaks both interfaces and records every request.
struct FakeProvider {
  struct Seen {
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    Json body;
  };
  // Routes are registered and the port is bound before the thread starts, so `port` is set before
  // a test reads it. The constructor returns only once the server reports that it runs, which
  // spares the first request a refused connection.
  FakeProvider() {
    // Each handler copies this closure, which holds `this`, so the object must stay in place while
    // the server runs. The lock is needed because handlers append on server threads while the test
    // reads from its own.
    auto record = [this](const httplib::Request& req) {
      std::lock_guard lock(mu);
      Seen s{req.path, {}, Json()};
      for (auto& [k, v] : req.headers) s.headers.emplace_back(text_lower(k), v);
      try {
        s.body = json::parse(req.body);
      } catch (...) {
        s.body = req.body;
      }
      seen.push_back(s);
    };
    server.Post("/v1/chat/completions", [=, this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(R"({"choices":[{"message":{"role":"assistant","content":"  Hello there  "}}]})", "application/json");
    });
    server.Post("/v1/messages", [=, this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // Three blocks: text, no text, and another type that has text. The expected answer "Hi you"
      // joins the first and third, so a block counts by having text, not by its type.
      res.set_content(R"({"content":[{"type":"text","text":"Hi"},{"type":"tool_use"},{"type":"other","text":" you"}]})",
                      "application/json");
    });
    server.Post("/slow/chat/completions", [=, this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // The request is recorded first, then held until the destructor opens the gate, so the
      // client can only leave through its own timeout.
      slow.wait();
      res.set_content(R"({"choices":[]})", "application/json");
    });
    server.Post("/unauth/chat/completions", [=, this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 401;
      res.set_content(std::string(1000, 'x'), "text/plain");
    });
    server.Post("/notjson/chat/completions", [=, this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("<html>", "text/html");
    });
    server.Post("/empty/chat/completions", [=, this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(R"({"choices":[]})", "application/json");
    });
    server.Post("/moved/chat/completions", [=, this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // 307 tells a client to repeat the same method and body at the new address, so following it
      // would send the POST again, elsewhere.
      res.status = 307;
      res.set_header("Location", "http://127.0.0.1:" + std::to_string(other_port) + "/v1/chat/completions");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The gate opens first so that a handler still waiting in /slow can finish; otherwise the
  // shutdown would wait for it. The join is needed because destroying a joinable std::thread ends
  // the program.
  ~FakeProvider() {
    slow.open();
    server.stop();
    thread.join();
  }
  static std::string text_lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  std::string base(const std::string& prefix = "/v1") const {
    return "http://127.0.0.1:" + std::to_string(port) + prefix;
  }
  std::vector<Seen> requests() {
    std::lock_guard lock(mu);
    return seen;
  }
  // `name` must be in lower case, the form in which names were recorded. The first match wins when
  // a header came more than once.
  std::optional<std::string> header(const Seen& s, const std::string& name) {
    for (auto& [k, v] : s.headers)
      if (k == name) return v;
    return std::nullopt;
  }
  velto::testing::Gate slow;  // "/slow" answers only once the test is over
  httplib::Server server;
  int port = 0;
  int other_port = 1;
  std::thread thread;
  std::mutex mu;
  std::vector<Seen> seen;
};

// Storage None means that no key is sent unless a test sets a storage or an override. The single
// model "m1" is the one turn() asks for.
AiModelProvider provider(AiModelProviderKind kind, std::optional<std::string> base) {
  AiModelProvider p;
  p.id = "local";
  p.name = "Local";
  p.kind = kind;
  p.base_url = std::move(base);
  p.api_key_storage = AiModelApiKeyStorage::None;
  AiModelDefinition m;
  m.id = "m1";
  p.models.push_back(m);
  return p;
}

AiModelStreamRequest turn(AiModelProvider p, std::string system = "") {
  AiModelStreamRequest r;
  r.provider = std::move(p);
  r.model_id = "m1";
  r.message = "Hello?";
  if (!system.empty()) r.system_prompt = system;
  return r;
}

// Another exception type passes through and fails the test. Where only the start of a text is
// known, callers use rfind(prefix, 0), which gives 0 exactly when the text begins with the prefix;
// "no error" matches none of the expected texts.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ModelChat, ChatCompletionsTurnShapeAndEvents) {
  FakeProvider fake;
  auto p = provider(AiModelProviderKind::OpenAiCompatible, fake.base() + "/");
  p.api_key_storage = AiModelApiKeyStorage::Env;
  p.api_key_env_var = " VELTO_TEST_PROVIDER_KEY ";
  // Three cases in one map: Authorization must lose to the resolved key, the blank X-Blank must
  // not be sent, and X-Org must go through.
  p.headers = std::map<std::string, std::string>{{"Authorization", "x"}, {"X-Blank", "  "}, {"X-Org", " org 1 "}};
  ::setenv("VELTO_TEST_PROVIDER_KEY", "sk-test", 1);
  std::vector<E> events;
  EXPECT_EQ(run_ai_model_stream(turn(p, "  Be kind. "), [&](E e) { events.push_back(e); }), "");
  ::unsetenv("VELTO_TEST_PROVIDER_KEY");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, E::Kind::Init);
  EXPECT_EQ(events[0].session_id.size(), 40u);
  EXPECT_EQ(events[0].session_id.rfind("api-", 0), 0u);
  EXPECT_EQ(events[1], E::text_delta("  Hello there  "));
  EXPECT_EQ(events[2], E::done());

  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/chat/completions");
  EXPECT_EQ(json::dump_compact(reqs[0].body),
            R"({"messages":[{"content":"Be kind.","role":"system"},{"content":"Hello?","role":"user"}],"model":"m1","stream":false})");
  EXPECT_EQ(fake.header(reqs[0], "authorization"), "Bearer sk-test");
  EXPECT_EQ(fake.header(reqs[0], "content-type"), "application/json");
  EXPECT_EQ(fake.header(reqs[0], "x-org"), "org 1");  // the receiving side drops the spaces around it
  EXPECT_FALSE(fake.header(reqs[0], "x-blank"));
}

TEST(ModelChat, AnthropicTurnShape) {
  FakeProvider fake;
  auto p = provider(AiModelProviderKind::Anthropic, fake.base());
  p.models[0].max_output_tokens = 8192;
  EXPECT_EQ(send_model_message(turn(p)), "Hi you");
  // The model list now holds only "other" while the turn still asks for "m1", so no output limit
  // is found and the second body carries 4096, not 8192.
  p.models[0].id = "other";
  auto r = turn(p);
  r.api_key_override = "  sk-ant  ";
  send_model_message(r);
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/v1/messages");
  EXPECT_EQ(json::dump_compact(reqs[0].body),
            R"({"max_tokens":8192,"messages":[{"content":"Hello?","role":"user"}],"model":"m1"})");
  EXPECT_EQ(fake.header(reqs[0], "anthropic-version"), "2023-06-01");
  EXPECT_FALSE(fake.header(reqs[0], "x-api-key"));
  EXPECT_EQ(reqs[1].body["max_tokens"], 4096);
  EXPECT_EQ(fake.header(reqs[1], "x-api-key"), "sk-ant");
}

TEST(ModelChat, FailureTexts) {
  FakeProvider fake;
  // 300 ms keeps the wait for /slow short; the reset below keeps this limit from reaching later
  // requests.
  set_provider_request_timeout(std::chrono::milliseconds(300));
  EXPECT_EQ(error_of([&] { send_model_message(turn(provider(AiModelProviderKind::OpenAi, fake.base("/slow")))); })
                .rfind("AI provider request failed: ", 0),
            0u);
  set_provider_request_timeout(std::nullopt);
  EXPECT_EQ(error_of([&] { send_model_message(turn(provider(AiModelProviderKind::OpenAi, fake.base("/unauth")))); }),
            "AI provider returned 401 Unauthorized: " + std::string(600, 'x') + "...");
  EXPECT_EQ(error_of([&] { send_model_message(turn(provider(AiModelProviderKind::OpenAi, fake.base("/notjson")))); })
                .rfind("Failed to parse AI provider response: ", 0),
            0u);
  EXPECT_EQ(error_of([&] { send_model_message(turn(provider(AiModelProviderKind::OpenAi, fake.base("/empty")))); }),
            "AI provider response did not include assistant text.");
  // A redirect is not followed: the key never reaches the other port.
  EXPECT_EQ(error_of([&] { send_model_message(turn(provider(AiModelProviderKind::OpenAi, fake.base("/moved")))); })
                .rfind("AI provider returned 307 Temporary Redirect", 0),
            0u);
  // Nothing is left once the trailing slashes are dropped, and this kind has no catalogue address
  // to fall back on.
  auto custom = provider(AiModelProviderKind::OpenAiCompatible, "///");
  EXPECT_EQ(error_of([&] { send_model_message(turn(custom)); }), "Custom API providers need a base URL.");
  auto env = provider(AiModelProviderKind::OpenAi, fake.base());
  env.api_key_storage = AiModelApiKeyStorage::Env;
  env.api_key_env_var = " VELTO_UNSET_KEY ";
  EXPECT_EQ(error_of([&] { send_model_message(turn(env)); }),
            "Environment variable VELTO_UNSET_KEY is not set for this AI provider.");
  // Compared at the end: an unchanged count shows that the line-break cases failed before anything
  // reached this server. The remote case points elsewhere, so its error text is what proves the
  // refusal.
  auto before = fake.requests().size();
  // Keys and headers with line breaks, and keys over plain http to another host, are never sent.
  auto broken = provider(AiModelProviderKind::OpenAi, fake.base());
  broken.headers = std::map<std::string, std::string>{{"X-Evil", "a\r\nHost: elsewhere"}};
  EXPECT_EQ(error_of([&] { send_model_message(turn(broken)); }).rfind("AI provider request failed: ", 0), 0u);
  auto key_break = turn(provider(AiModelProviderKind::OpenAi, fake.base()));
  key_break.api_key_override = "sk\nx";
  EXPECT_EQ(error_of([&] { send_model_message(key_break); }).rfind("AI provider request failed: ", 0), 0u);
  auto remote = turn(provider(AiModelProviderKind::OpenAi, "http://192.0.2.1:9/v1"));
  remote.api_key_override = "sk-secret";
  auto remote_error = error_of([&] { send_model_message(remote); });
  EXPECT_EQ(remote_error.rfind("AI provider request failed: refusing to send an API key over plain http", 0), 0u);
  EXPECT_EQ(remote_error.find("sk-secret"), std::string::npos);
  EXPECT_EQ(fake.requests().size(), before);
}

TEST(ModelChat, CatalogueBaseAndBodyCut) {
  EXPECT_EQ(normalized_base_url(provider(AiModelProviderKind::Ollama, std::nullopt)), "http://localhost:11434/v1");
  EXPECT_EQ(normalized_base_url(provider(AiModelProviderKind::LmStudio, std::string("  "))), "http://127.0.0.1:1234/v1");
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

TEST(ModelChat, KeychainLookupUsesTheIdAsCarried) {
  auto store = std::make_shared<platform::MemorySecretStore>();
  platform::set_secret_store(store);
  FakeProvider fake;
  // Saving turns the id into "local", but the turn looks up p.id without normalising it. That is
  // why "local" finds the key and "LOCAL" below does not.
  save_provider_api_key("  Local ", " sk-kept ");
  auto p = provider(AiModelProviderKind::OpenAi, fake.base());
  p.api_key_storage = AiModelApiKeyStorage::LocalFile;
  send_model_message(turn(p));
  EXPECT_EQ(fake.header(fake.requests().back(), "authorization"), "Bearer sk-kept");
  p.id = "LOCAL";
  EXPECT_EQ(error_of([&] { send_model_message(turn(p)); }), "No saved API key for Local.");
  EXPECT_EQ(error_of([] { save_provider_api_key(" ", " "); }), "Provider ID cannot be empty.");
  EXPECT_EQ(error_of([] { save_provider_api_key("local", "  "); }), "API key cannot be empty.");
  EXPECT_EQ(keychain::load("local"), "sk-kept");
  store->fail_next_store("locked");
  EXPECT_EQ(error_of([] { save_provider_api_key("local", "k"); }), "Failed to store AI provider key: locked");
  delete_provider_api_key("LOCAL");
  delete_provider_api_key("never-saved");
  EXPECT_FALSE(keychain::load("local"));
  // The store is process-wide; left in place, it would also serve the tests that run after this
  // one.
  platform::set_secret_store(nullptr);
}

TEST(ModelChat, CommandsAnswerAndEmitUnderTheChosenName) {
  FakeProvider fake;
  auto sink = std::make_shared<lib::RecordingEventSink>();
  lib::AppState app(sink);
  lib::Dispatcher d(app);
  auto p = to_json(provider(AiModelProviderKind::OpenAi, fake.base()));
  auto ok = d.call({"stream_ai_model",
                    Json{{"request", {{"provider", p}, {"model_id", "m1"}, {"message", "hi"},
                                      {"event_name", "ai-model-stream-42"}}}},
                    {}});
  ASSERT_TRUE(ok.ok) << ok.value.dump();
  EXPECT_EQ(ok.value, "");
  ASSERT_EQ(sink->events().size(), 3u);
  EXPECT_EQ(sink->events()[2].name, "ai-model-stream-42");
  auto failing = d.call({"stream_ai_model",
                         Json{{"request", {{"provider", to_json(provider(AiModelProviderKind::OpenAi, fake.base("/empty")))},
                                           {"model_id", "m1"}, {"message", "hi"}}}},
                         {}});
  EXPECT_FALSE(failing.ok);
  // Init goes out before the provider is asked, so a failed turn adds one event to the three above
  // and no Done.
  EXPECT_EQ(sink->events().size(), 4u);  // Init only
  EXPECT_EQ(sink->events()[3].name, "ai-model-stream");
  auto tested = d.call({"test_ai_model_provider", Json{{"request", {{"provider", p}, {"model_id", "m1"}}}}, {}});
  EXPECT_EQ(tested.value, "  Hello there  ");
  EXPECT_EQ(fake.requests().back().body["messages"][1]["content"], "Reply with exactly OK.");
}

TEST(ModelChat, KeyRoundTripsThroughARealSecretService) {
  // Outside a keyring session the test hands over its own full name to be run inside one and
  // returns; the checks below run only on that inner pass. The string must stay equal to the suite
  // and test name.
  if (!velto::testing::in_keyring_session()) {
    velto::testing::run_in_keyring_session("ModelChat.KeyRoundTripsThroughARealSecretService");
    return;
  }
  save_provider_api_key("OpenAI", "sk-real-1");
  // Both spellings lead to the account "openai", so the second save replaces the first key instead
  // of adding an item.
  save_provider_api_key("openai", "sk-real-2");
  EXPECT_EQ(keychain::load("openai"), "sk-real-2");
  delete_provider_api_key("openai");
  EXPECT_FALSE(keychain::load("openai"));
}

}  // namespace
}  // namespace velto::ai_models
