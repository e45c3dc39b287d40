/*
 * Runs whole publications against a fake relay and then drives the token cache of RelayClient on
 * its own. The fixture installs an in-memory secret store, a seeded vault and RELAY_URL, so
 * push_profile takes its normal path through all of them. Recorded requests are the main evidence:
 * their order, their exact bodies, their bearer, and how many arrived before a failure.
 */
#include "profile_push/publish.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/encoding.h"
#include "core/time.h"
#include "identity/keychain.h"
#include "platform/secret_store.h"
#include "profile_push/prepare.h"
#include "testing/errors.h"
#include "testing/fake_relay.h"
#include "testing/scoped_env.h"
#include "testing/seeded_vault.h"

namespace velto::profile_push {
namespace {

using testing::FakeRelay;

// A seeded vault whose identity the in-memory keychain holds, and a relay to publish to.
struct Publication : ::testing::Test {
  // Kept as a member so that a test can script a failure on the very store the code under test
  // reads.
  std::shared_ptr<platform::MemorySecretStore> store = std::make_shared<platform::MemorySecretStore>();
  // The comma expression installs the store before the key is generated in it. Members are
  // initialised in declaration order, so `store` has to stay above this line.
  identity::Identity id = (platform::set_secret_store(store), identity::keychain::generate_and_store(*store));
  testing::TempDir vault;
  FakeRelay relay;
  // Declared after the relay, so it is destroyed before the relay whose address it holds.
  std::optional<testing::ScopedEnv> relay_url;

  Publication() {
    testing::seed_vault(vault.path(), id);
    relay_url.emplace("RELAY_URL", relay.url());
  }
  // The store was installed outside the fixture, so it is taken out again instead of being left
  // for the next test.
  ~Publication() override { platform::set_secret_store(nullptr); }

  PushProfileArgs args() const { return prepare_profile_push(vault.path()).args; }
  // Gives the text of the ProfileError, or an empty string when the push succeeds.
  std::string failure(const PushProfileArgs& a, RelayClient::Options options = {}) {
    return testing::error_of<ProfileError>([&] { push_profile(a, options); });
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : relay.requests()) out.push_back(r.path);
    return out;
  }
};

// Bodies are compared as whole texts, so a changed key order or an added key fails here as surely
// as a wrong value.
TEST_F(Publication, SendsBothBodiesWithTheBearerAndAnswersThePageAddress) {
  const std::string a = id.relay_address();
  const auto result = push_profile(args());
  EXPECT_EQ(json::dump_compact(to_json(result)),
            R"({"success":true,"profile_url":")" + relay.url() + "/a/" + a + R"("})");
  const auto requests = relay.requests();
  // An ASSERT, because the checks below index requests 0 to 2.
  ASSERT_EQ(paths(), (std::vector<std::string>{"/register", "/ingest/" + a, "/profile-report/" + a}));
  // The registration is what earns the bearer, so it cannot carry one yet.
  EXPECT_FALSE(requests[0].header("authorization"));
  const json::Json reg = json::parse(requests[0].body);
  // The signature covers the text of the relay address, the same text that is sent as `address`.
  EXPECT_EQ(requests[0].body, R"({"address":")" + a + R"(","public_key_hex":")" + id.public_key_hex() +
                                  R"(","signature_hex":")" + id.sign_hex(a) + R"("})");
  EXPECT_EQ(reg["address"], a);

  // Expected in both bodies, under `competencies` in the ingest and `capabilities` in the report.
  // The skill's empty optional texts and lists leave no keys.
  const std::string competency =
      R"({"id":"sql","name":"SQL","description":"Requêtes et modèles","proficiency_level":"competent",)"
      R"("domain":"technology-development","mentor_advice":null,"prerequisites":[],"synergies":[]})";
  EXPECT_EQ(requests[1].body, R"({"competencies":[)" + competency +
                                  R"(],"display_name":"Jeanne Dupont","role":"Technologie, développement, données"})");
  // The one value the test cannot know beforehand. It is taken from the body, checked for its
  // form, and put back into the expected text.
  const std::string published_at = json::parse(requests[2].body)["published_at"];
  EXPECT_TRUE(published_at.ends_with("+00:00") && time::parse_rfc3339(published_at)) << published_at;
  EXPECT_EQ(requests[2].body,
            R"({"address":")" + a +
                R"(","display_name":"Jeanne Dupont","role":"Technologie, développement, données",)"
                R"("progression_headline":"","project_label":"Profil Velto","published_at":")" +
                published_at + R"(","capabilities":[)" + competency +
                R"(],"proof":{"session_count":0,"prompt_count":0,"tool_call_count":0},"protocols":[],)"
                R"("operational_loops":[],"decision_authority":null})");
  // Both calls carry the first token: one registration serves the whole push while the token
  // lasts.
  for (int i : {1, 2}) {
    EXPECT_EQ(requests[i].header("authorization"), "Bearer bearer-1");
    EXPECT_EQ(requests[i].header("content-type"), "application/json");
  }

  // What the caller gives is sent as it is: counts, an empty list, empty texts.
  relay.clear_requests();
  PushProfileArgs given = args();
  given.competencies.clear();
  given.display_name.clear();
  // Three different counts, so that two swapped members would show in the body.
  given.proof = PublicProof{3, 2, 1};
  push_profile(given);
  const auto again = relay.requests();
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[1].body, R"({"competencies":[],"display_name":"","role":"Technologie, développement, données"})");
  const json::Json report = json::parse(again[2].body);
  EXPECT_EQ(report["capabilities"], json::Json::array());
  EXPECT_EQ(json::dump_compact(report["proof"]), R"({"session_count":3,"prompt_count":2,"tool_call_count":1})");
}

TEST_F(Publication, TokenLifetimeDecidesHowOftenItRegisters) {
  relay.set_register_ttl(30);  // expired as soon as it is stored
  push_profile(args());
  EXPECT_EQ(relay.registrations(), 2);
  // The requests are register, ingest, register, report. Index 3 is therefore the report, sent
  // with the second token because the first was already over.
  EXPECT_EQ(relay.requests()[3].header("authorization"), "Bearer bearer-2");
  relay.set_register_ttl(3600);
  push_profile(args());  // a new publication registers anew, once
  EXPECT_EQ(relay.registrations(), 3);
}

TEST_F(Publication, RelayRefusalsAndTheirTexts) {
  const std::string a = id.relay_address();
  struct Case {
    std::function<void(FakeRelay&)> script;
    // Compared as a prefix, which lets a case leave the tail of a decode error open.
    std::string want;
    // How far the push got: 1 means it stopped at the registration, 2 at the ingest, 3 at the
    // report.
    std::size_t requests;
  };
  // A registration must be answered with 200: both 201 and 204 are refused. The 70000-character
  // token is refused as a decode failure although its JSON is well formed. The ingest refuses 201
  // as well.
  const Case cases[] = {
      {[](FakeRelay& r) { r.script_register(FakeRelay::Reply{201, R"({"bearer_token":"t","ttl_seconds":60})"}); },
       "register rejected: 201 Created", 1},
      {[](FakeRelay& r) { r.script_register(FakeRelay::Reply{204, ""}); }, "register rejected: 204 No Content", 1},
      {[](FakeRelay& r) { r.script_register(FakeRelay::Reply{401, "no"}); }, "register rejected: 401 Unauthorized", 1},
      {[](FakeRelay& r) {
         r.script_register(FakeRelay::Reply{200, R"({"bearer_token":")" + std::string(70000, 'x') + R"(","ttl_seconds":60})"});
       },
       "register response decode failed: ", 1},
      {[](FakeRelay& r) { r.script_register(FakeRelay::Reply{200, R"({"bearer_token":"t","extra":1})"}); },
       "register response decode failed: missing field `ttl_seconds`", 1},
      {[](FakeRelay& r) { r.script_register(FakeRelay::Reply{200, R"({"bearer_token":"t","ttl_seconds":-5})"}); },
       "register response decode failed: invalid value", 1},
      {[](FakeRelay& r) { r.script_ingest(FakeRelay::Reply{201, "{}"}); }, "ingest rejected: 201 Created", 2},
      {[](FakeRelay& r) { r.script_profile_report(FakeRelay::Reply{500, "boom"}); },
       "profile-report rejected: 500 Internal Server Error", 3},
  };
  // Each case gets its own relay, so its request count starts at zero and no scripted reply
  // reaches the next case.
  for (const auto& c : cases) {
    FakeRelay fresh;
    testing::ScopedEnv url("RELAY_URL", fresh.url());
    c.script(fresh);
    const std::string why = failure(args());
    EXPECT_TRUE(why.starts_with(c.want)) << why;
    EXPECT_EQ(fresh.requests().size(), c.requests) << c.want;
  }

  // 204 is a success for both profile calls; a third key in the registration is skipped.
  relay.script_register(FakeRelay::Reply{200, R"({"ttl_seconds":60,"bearer_token":"bearer-1","note":"x"})"});
  relay.script_ingest(FakeRelay::Reply{204, ""});
  relay.script_profile_report(FakeRelay::Reply{204, ""});
  EXPECT_EQ(failure(args()), "");
}

TEST_F(Publication, BaseAddressIsUsedAsGivenAndOnlyThePageAddressTrimmed) {
  const std::string a = id.relay_address();
  // The overrides in this test live until its end, each one covering the one before.
  testing::ScopedEnv slash("RELAY_URL", relay.url() + "/");
  EXPECT_EQ(push_profile(args()).profile_url, relay.url() + "/a/" + a);
  // The client puts "/register" and the other paths straight after the base, so a base ending in a
  // slash gives paths that begin with two.
  EXPECT_EQ(paths(), (std::vector<std::string>{"//register", "//ingest/" + a, "//profile-report/" + a}));

  FakeRelay secure(FakeRelay::Options{.https = true});
  testing::ScopedEnv tls("RELAY_URL", secure.url());
  // The client is given the CA file of this relay, and the push then makes the usual three
  // requests over TLS.
  EXPECT_EQ(push_profile(args(), {.ca_file = secure.ca_file()}).profile_url, secure.url() + "/a/" + a);
  EXPECT_EQ(secure.requests().size(), 3u);

  relay.clear_requests();
  testing::ScopedEnv plain("RELAY_URL", "http://relay.example.com");
  // The registration is the first call, so it is the one that reports the refused address, path
  // included.
  EXPECT_EQ(failure(args()),
            "register request failed: only https addresses are accepted (http://relay.example.com/register)");
  EXPECT_TRUE(relay.requests().empty());

  // With the variable unset, the client falls back on its built-in base.
  testing::ScopedEnv unset("RELAY_URL", std::nullopt);
  EXPECT_EQ(RelayClient::from_env().base_url(), "https://relay.velto.app");
}

TEST_F(Publication, AStalledRelayFailsWithinTheTimeLimit) {
  relay.stall_profile_routes(true);
  // The short limit keeps the test quick. The registration is the first call to stall, so the
  // error names it.
  const std::string why = failure(args(), {.timeout = std::chrono::milliseconds(200)});
  EXPECT_TRUE(why.starts_with("register request failed: ")) << why;
}

TEST_F(Publication, IdentityComesFromTheKeychainUnderTheStoredText) {
  // Prepared while the envelope is intact, so the failures below come from what push_profile reads
  // itself.
  const PushProfileArgs prepared = args();
  std::string upper = id.address();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  testing::write_file(vault / "_velto/identity.signed.json", R"({"address":")" + upper + R"("})");
  // The lookup does not fold case: the same address in capitals finds no entry.
  EXPECT_EQ(failure(prepared), "no Keychain entry for address " + upper + ". Re-run onboarding to repair.");
  EXPECT_TRUE(relay.requests().empty());

  // The address is also found when nested under `unsigned`. The push then reaches the store, whose
  // scripted failure comes back wrapped in the keychain text.
  testing::write_file(vault / "_velto/identity.signed.json", R"({"unsigned":{"address":")" + id.address() + R"("}})");
  store->fail_next_load("locked");
  EXPECT_EQ(failure(prepared), "keychain load failed: keychain backend error: locked");
  // The scripted failure covers one load only, so the same vault now yields its identity.
  EXPECT_EQ(load_seeded_identity(vault.path()).relay_address(), id.relay_address());

  std::filesystem::remove(vault / "_velto/identity.signed.json");
  EXPECT_TRUE(failure(prepared).starts_with("cannot read ")) << failure(prepared);
  EXPECT_TRUE(relay.requests().empty());
}

TEST(RelayClientTokens, RegistrationOfTheReferenceKeyAndTheCacheLifetime) {
  // RFC 8032, test 1.
  const auto seed = *encoding::unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const identity::Identity id = identity::Identity::from_seed(seed);
  FakeRelay relay;
  // The client reads the time through a lambda over this variable, so the test moves time by
  // changing it, without waiting.
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  RelayClient client(relay.url(), {.clock = [&now] { return now; }});

  // A token counts as over 30 seconds before its stated lifetime ends, so 31 leaves one second of
  // use.
  relay.set_register_ttl(31);
  EXPECT_EQ(client.cached_bearer(), std::nullopt);
  EXPECT_EQ(client.ensure_bearer(id), "bearer-1");
  const json::Json body = json::parse(relay.requests()[0].body);
  EXPECT_EQ(body["address"], "21fe31dfa154a261");
  EXPECT_EQ(crypto::ed25519_verify(id.public_key_bytes(), "21fe31dfa154a261",
                                   *encoding::unhex(body["signature_hex"].get<std::string>())),
            crypto::VerifyOutcome::Valid);
  now += std::chrono::milliseconds(999);
  EXPECT_EQ(client.ensure_bearer(id), "bearer-1");  // one second of life, not over yet
  now += std::chrono::milliseconds(1);
  EXPECT_EQ(client.cached_bearer(), std::nullopt);  // at the instant it ends
  EXPECT_EQ(client.ensure_bearer(id), "bearer-2");

  relay.set_register_ttl(std::numeric_limits<std::uint64_t>::max());
  // Ends bearer-2, which still had the lifetime of 31 seconds, so the next call registers under
  // the new one.
  now += std::chrono::seconds(1);
  EXPECT_EQ(client.ensure_bearer(id), "bearer-3");
  // Added to a time point as it stands, the largest lifetime would overflow and could look long
  // past. A hundred years on, the token must still be there.
  now += std::chrono::hours(24 * 365 * 100);
  EXPECT_EQ(client.cached_bearer(), "bearer-3");

  // A failed registration leaves the cache as it was.
  relay.script_register(FakeRelay::Reply{500, ""});
  // Called directly, because ensure_bearer would answer with the cached token and never ask the
  // relay.
  EXPECT_THROW(client.register_identity(id), ProfileError);
  EXPECT_EQ(client.cached_bearer(), "bearer-3");
}

}  // namespace
}  // namespace velto::profile_push
