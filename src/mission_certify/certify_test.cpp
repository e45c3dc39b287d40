/*
 * Runs the certification flow against a fake relay, a temporary vault and an in-memory secret
 * store. The Certify fixture stores a fresh key, writes an envelope that names it and a note for
 * msn_abc, points the environment at the relay and collects the log lines. The tests change single
 * pieces of this and look at the answer or error text, the note and the requests the relay
 * recorded. Those that expect the relay to accept a request first give it the public key through
 * set_certify_key. The last test needs none of this and works in a Git repository.
 */
#include "mission_certify/certify.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/encoding.h"
#include "core/log.h"
#include "identity/keychain.h"
#include "platform/secret_store.h"
#include "testing/fake_relay.h"
#include "testing/git_vault.h"
#include "testing/scoped_env.h"
#include "testing/temp_home.h"

namespace velto::mission_certify {
namespace {

using json::Json;
using testing::FakeRelay;
using testing::ScopedEnv;

// The identifier is in quotes, so finding this note depends on the quote stripping. The status
// paid is neither delivered, certified nor failed, so a rewrite shows; an unchanged file proves
// that nothing was written.
constexpr const char* kNote =
    "---\ntype: Mission\nmission_status: paid\nmission_id: \"msn_abc\"\n---\n\n# Mission - Audit\n\n"
    "## Livrable final certifié\n_To edit after audit._\n\n"
    "## Trace de supervision\n_Computed automatically at certification._\n";

// The default name passes the display name check. The values reappear in the request body that the
// signing test spells out.
CertificatePayload certificate(std::string name = "Ann") {
  CertificatePayload c;
  c.sha256 = "ab12";
  c.expertName = std::move(name);
  c.auditDurationSeconds = 30;
  c.signatureText = "I certify.";
  return c;
}

bool has(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// The order of the members matters: `store` comes before `identity`, which puts its key there, and
// `identity` and `relay` come before the variables built from them. The constructor's body runs
// after all of these, so it can use every member.
struct Certify : ::testing::Test {
  Certify() {
    platform::set_secret_store(store);
    write_envelope(Json{{"version", 1}, {"address", identity.address()}});
    testing::write_file(note_path, kNote);
    log::set_sink([this](log::Level, std::string_view target, std::string_view message) {
      std::lock_guard lock(log_mutex);
      warnings.push_back(std::string(target) + ": " + std::string(message));
    });
  }
  ~Certify() override {
    // The sink holds `this`, so it has to go before the members it writes to are destroyed. The
    // secret store is global too and must not carry over into another test.
    log::set_sink({});
    platform::set_secret_store(nullptr);
  }
  CertifyClient client{std::chrono::milliseconds(10000), ""};
  void write_envelope(const Json& envelope) { testing::write_file(vault / "_velto/identity.signed.json", envelope.dump(2)); }
  std::string note() const { return testing::read_file(note_path); }
  // The message of a failed certification.
  std::string failure(const CertificatePayload& c = certificate(), bool local = false, std::string id = "msn_abc") {
    try {
      certify_mission(vault.path(), id, c, local, client);
    } catch (const CertifyError& e) {
      return e.what();
    }
    // No expected error equals this text, so an unwanted success shows up as a plain mismatch.
    return "(succeeded)";
  }

  testing::TempHome home;
  testing::TempDir vault;
  std::string note_path = vault / "Inbox/Mission - Audit.md";
  FakeRelay relay{FakeRelay::Options{.header_order = true}};
  std::shared_ptr<platform::MemorySecretStore> store = std::make_shared<platform::MemorySecretStore>();
  identity::Identity identity = identity::keychain::generate_and_store(*store);
  // Upper case and surrounding blanks are there on purpose: the paid path works only if
  // certify_mission trims and folds the address before comparing it with the identity's.
  ScopedEnv address{"VELTO_A2A_ADDRESS", "  " + text_upper(identity.relay_address()) + " "};
  ScopedEnv token{"VELTO_A2A_TOKEN", "tok-1"};
  ScopedEnv relay_url{"VELTO_A2A_RELAY_URL", relay.url()};
  // Unset, because a value from the machine running the tests would take the place of the fake
  // relay's address.
  ScopedEnv base{"VELTO_RELAY_BASE_URL", std::nullopt};
  std::mutex log_mutex;
  std::vector<std::string> warnings;

  static std::string text_upper(std::string s) {
    // The cast to unsigned char is required: passing a negative char to toupper is undefined.
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  }
};

// With the address variable and the envelope both gone, success shows that the local path returns
// before it looks at either.
TEST_F(Certify, LocalOnlyNeedsNoCredentialsIdentityOrNetwork) {
  ScopedEnv no_address("VELTO_A2A_ADDRESS", std::nullopt);
  std::filesystem::remove(vault / "_velto/identity.signed.json");
  CertifyResponseBody r = certify_mission(vault.path(), "msn_abc", certificate(), true, client);
  EXPECT_EQ(json::dump_compact(response_json(r)),
            R"({"status":"delivered","delivered":true,"message":"Local certification recorded without Stripe payout."})");
  EXPECT_TRUE(has(note(), "mission_status: delivered\n"));
  EXPECT_TRUE(relay.requests().empty());
}

TEST_F(Certify, SignedRequestCarriesHeadersInOrderAndTheSignedBytes) {
  relay.set_certify_key(identity.public_key_bytes());
  CertificatePayload c = certificate();
  // An absent model must leave no key at all in the body compared below, not a null.
  c.agentModel = std::nullopt;
  CertifyResponseBody r = certify_mission(vault.path(), "msn_abc", c, false, client);
  EXPECT_EQ(r.status, "paid_out");
  EXPECT_TRUE(r.delivered);

  auto reqs = relay.requests();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& req = reqs[0];
  EXPECT_EQ(req.path, "/missions/msn_abc/certify");
  const std::string addr = identity.relay_address();
  // Compared as text and not as JSON, because the signature covers the bytes and so the order of
  // the keys matters.
  EXPECT_EQ(req.body, R"({"missionId":"msn_abc","expertAddress":")" + addr +
                          R"(","certificate":{"sha256":"ab12","expertName":"Ann","expertEdits":[],)"
                          R"("auditDurationSeconds":30,"signatureText":"I certify."}})");
  std::vector<std::pair<std::string, std::string>> ours;
  // The HTTP library adds headers of its own, so only those set by certify_mission are kept, in
  // the order they arrived.
  for (const auto& [k, v] : req.ordered_headers)
    if (k.starts_with("X-Velto") || k == "Authorization" || k == "Content-Type") ours.emplace_back(k, v);
  ASSERT_EQ(ours.size(), 4u);
  EXPECT_EQ(ours[0].first, "X-Velto-Ed25519-Signature");
  EXPECT_EQ(ours[1], (std::pair<std::string, std::string>{"X-Velto-Address", addr}));
  EXPECT_EQ(ours[2], (std::pair<std::string, std::string>{"Authorization", "Bearer tok-1"}));
  EXPECT_EQ(ours[3], (std::pair<std::string, std::string>{"Content-Type", "application/json"}));

  EXPECT_TRUE(req.signature_valid);
  auto sig = encoding::unhex(ours[0].second);
  ASSERT_TRUE(sig);
  // An Ed25519 signature has 64 bytes, which makes 128 hex digits.
  EXPECT_EQ(ours[0].second.size(), 128u);
  std::string changed = req.body;
  // Flips one bit in the third byte from the end, turning the closing quote of the signature text
  // into '#'. That must be enough to make the signature invalid.
  changed[changed.size() - 3] ^= 1;
  EXPECT_EQ(crypto::ed25519_verify(identity.public_key_bytes(), changed, *sig), crypto::VerifyOutcome::InvalidSignature);

  // The relay answered paid_out, but the note says delivered: the rewrite translates the status
  // and does not copy it.
  EXPECT_TRUE(has(note(), "mission_status: delivered\n"));
  EXPECT_TRUE(has(note(), "- Message: Payout scheduled.\n"));
}

TEST_F(Certify, BaseAddressLosesTrailingSlashesAndKeepsMcp) {
  relay.set_certify_key(identity.public_key_bytes());
  for (auto [suffix, path] : {std::pair{"///", "/missions/msn_abc/certify"}, {"/mcp", "/mcp/missions/msn_abc/certify"}}) {
    // This variable wins over the relay address in the fixture's credentials; both lead to the
    // same server, and only the path differs.
    ScopedEnv b("VELTO_RELAY_BASE_URL", relay.url() + suffix);
    // Without this the count of one and the index 0 below would take in requests of the earlier
    // round.
    relay.clear_requests();
    certify_mission(vault.path(), "msn_abc", certificate(), false, client);
    ASSERT_EQ(relay.requests().size(), 1u);
    EXPECT_EQ(relay.requests()[0].path, path);
  }
}

TEST_F(Certify, RelayAnswersAndFailuresReachTheNote) {
  relay.set_certify_key(identity.public_key_bytes());
  // One row for each way the call can end. The large reply has 2 << 20 = 2097152 bytes, twice the
  // limit of 1 << 20, and the stalled one waits 60 s, far beyond the time the client gets.
  struct Case {
    const char* name;
    FakeRelay::Reply reply;
    std::string error;   // prefix; empty: succeeds
    std::string status;  // mission_status in the note
  } cases[] = {
      {"empty object", {200, "{}"}, "", "certified"},
      {"payment required", {402, "Payment required", "text/plain"}, "Relay returned 402: Payment required", "failed"},
      {"not json", {200, "<html>", "text/html"}, "invalid certify response JSON: ", "failed"},
      {"too large", {200, std::string(2 << 20, ' ')}, "could not read certify response body: ", "failed"},
      {"stall", {200, "{}", "application/json", std::chrono::milliseconds(60000)}, "certify request failed: ", "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Restored for every case, since the status left by one failure would otherwise satisfy the
    // check of the next.
    testing::write_file(note_path, kNote);
    relay.script_certify(c.reply);
    // Only the stalled answer meets the short limit; the others have time to spare.
    const bool stall = c.reply.delay.count() > 0;
    client = CertifyClient{std::chrono::milliseconds(stall ? 300 : 30000), ""};
    if (c.error.empty()) {
      CertifyResponseBody r = certify_mission(vault.path(), "msn_abc", certificate(), false, client);
      // An empty object is a valid answer: the missing fields become null and false, and the note
      // then says certified and not delivered.
      EXPECT_EQ(json::dump_compact(response_json(r)), R"({"status":null,"delivered":false,"message":null})");
    } else {
      std::string e = failure();
      EXPECT_TRUE(e.starts_with(c.error)) << e;
      if (std::string_view(c.name) == "not json") {
        // The reply itself is quoted at the end of the error, after the parser's own wording,
        // which is not pinned.
        EXPECT_TRUE(e.ends_with(" (body=<html>)")) << e;
      }
      // The note shows the message on one line.
      EXPECT_TRUE(has(note(), "- Message: " + e.substr(0, 30))) << note();
    }
    EXPECT_TRUE(has(note(), "mission_status: " + c.status + "\n")) << note();
  }
}

TEST_F(Certify, PlainHttpOffLoopbackSendsNothingAndMarksTheNote) {
  // The address is refused for its scheme and host before a connection is tried, so no server has
  // to exist under this name.
  ScopedEnv b("VELTO_RELAY_BASE_URL", "http://relay.example");
  std::string e = failure();
  EXPECT_TRUE(e.starts_with("certify request failed: only https addresses are accepted")) << e;
  // Unlike the checks in the next test, this one comes after signing and therefore marks the note.
  EXPECT_TRUE(has(note(), "mission_status: failed\n"));
}

TEST_F(Certify, ChecksBeforeAnyTrafficLeaveTheNoteAlone) {
  // An empty `address` or `envelope` means that the fixture's working value is used, so each row
  // has one thing wrong. The expected texts also fix the details: 00112233445566AA is reported in
  // lower case, 17 digits fail on their length before any key lookup, and an address given as a
  // number counts as missing.
  struct Case {
    const char* name;
    std::string id, expert;
    std::optional<std::string> address;
    std::optional<Json> envelope;
    std::string error;
  } cases[] = {
      {"short id", "msn_ab", "Ann", {}, {}, "Invalid mission identifier."},
      {"id with a path", "msn_../x", "Ann", {}, {}, "Invalid mission identifier."},
      {"test name", "msn_abc", "  expert_test ", {}, {},
       "Cannot certify without a configured expert display name. Set it in Settings before signing."},
      {"blank name", "msn_abc", "   ", {}, {},
       "Cannot certify without a configured expert display name. Set it in Settings before signing."},
      {"blank address", "msn_abc", "Ann", " ", {}, "A2A expert address is required before certifying paid missions."},
      {"other address", "msn_abc", "Ann", "0000000000000000", {},
       "A2A expert address does not match the vault identity."},
      {"16 hex envelope", "msn_abc", "Ann", {}, Json{{"address", "00112233445566AA"}},
       "no Keychain entry for address 00112233445566aa. Re-run onboarding to repair."},
      {"17 hex envelope", "msn_abc", "Ann", {}, Json{{"address", "00112233445566aab"}}, "identity envelope address is invalid"},
      {"64 hex without key", "msn_abc", "Ann", {}, Json{{"address", std::string(64, 'c')}},
       "no Keychain entry for address " + std::string(64, 'c') + ". Re-run onboarding to repair."},
      {"no address", "msn_abc", "Ann", {}, Json{{"address", 5}}, "identity envelope is missing address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Optional, so the variable is replaced only in rows that give an address and only for that
    // round.
    std::optional<ScopedEnv> a;
    if (c.address) a.emplace("VELTO_A2A_ADDRESS", *c.address);
    // Written in every round, also for rows without an envelope, because the row before may have
    // left a broken one behind.
    write_envelope(c.envelope.value_or(Json{{"address", identity.address()}}));
    EXPECT_EQ(failure(certificate(c.expert), false, c.id), c.error);
    // The whole note is compared, so even a failure marker would show.
    EXPECT_EQ(note(), kNote);
  }
  EXPECT_TRUE(relay.requests().empty());
}

TEST_F(Certify, IdentityEnvelopeForms) {
  // A numeric top-level address gives way to the text in `unsigned`.
  write_envelope(Json{{"address", 12}, {"unsigned", {{"address", " " + identity.address() + " "}}}});
  // The blanks around the address are trimmed, otherwise neither the hex check nor the key lookup
  // would succeed.
  EXPECT_EQ(load_certifying_identity(vault.path()).address(), identity.address());
  testing::write_file(vault / "_velto/identity.signed.json", "{");
  EXPECT_TRUE(failure().starts_with("invalid identity envelope: "));
  std::filesystem::remove(vault / "_velto/identity.signed.json");
  // The rest of the message is the system's own error text, so only the beginning is compared.
  EXPECT_TRUE(failure().starts_with("failed to read " + vault.path() + "/_velto/identity.signed.json: "));
  // Without credentials the relay path stops there, and nothing needs the envelope.
  ScopedEnv none("VELTO_A2A_ADDRESS", std::nullopt);
  EXPECT_EQ(failure(), "A2A relay credentials are required before certifying paid missions.");
}

TEST_F(Certify, NoteLookupSkipsSnapshotsAndStopsAtDepthSix) {
  // This file sits at depth 5, within the limit, and holds the same mission_id. Only the rule
  // against entering .velto keeps it from being chosen.
  const std::string snapshot = vault / ".velto/missions/msn_abc/v1/sent.md";
  testing::write_file(snapshot, kNote);
  std::filesystem::remove(note_path);
  const std::string deep = vault / "a/b/c/d/e/f/note.md";  // depth 7
  testing::write_file(deep, kNote);

  // On the local path a missing note is an error for the caller.
  EXPECT_EQ(failure(certificate(), true), "no Mission note found in vault for mission_id=msn_abc");
  relay.set_certify_key(identity.public_key_bytes());
  // The same missing note does not fail the paid path, as the relay has already accepted; it
  // leaves the one warning checked below.
  EXPECT_NO_THROW(certify_mission(vault.path(), "msn_abc", certificate(), false, client));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "velto_lib::mission_certify: Mission certified on Relay but local frontmatter update failed: "
            "no Mission note found in vault for mission_id=msn_abc");

  const std::string shallow = vault / "a/b/c/d/e/note.md";  // depth 6
  testing::write_file(shallow, kNote);
  // With a note at depth 6 in place the lookup succeeds, which sets the limit between 6 and 7. The
  // snapshot and the deeper note must keep their text.
  EXPECT_EQ(update_mission_frontmatter(vault.path(), "msn_abc", {}, certificate(), "t"), shallow);
  EXPECT_EQ(testing::read_file(snapshot), kNote);
  EXPECT_EQ(testing::read_file(deep), kNote);
}

TEST_F(Certify, MatchesQuotedIdsOnAnyFrontmatterLine) {
  // The key is indented, on the second line and in single quotes, and must still be found.
  testing::write_file(note_path, "---\ntitle: x\n  mission_id: 'msn_abc'\n---\nbody\n");
  // Holds the same identifier in a form the lookup does not accept, so it must not be taken in
  // place of the note.
  testing::write_file(vault / "A.md", "---\nmission_id : msn_abc\n---\n");  // a space before the colon
  EXPECT_EQ(update_mission_frontmatter(vault.path(), "msn_abc", {}, certificate(), "t"), note_path);
}

// Does without the fixture, since a local certification needs neither key store nor relay.
TEST(CertifyGit, LeavesOnlyTheNoteChanged) {
  testing::GitVault v;
  v.commit_file("Inbox/m.md", kNote, "mission");
  ::chmod((v / "Inbox/m.md").c_str(), 0640);
  certify_mission(v.path(), "msn_abc", certificate(), true);
  EXPECT_EQ(v.git({"status", "--porcelain"}), " M Inbox/m.md\n");
  struct stat st {};
  ::stat((v / "Inbox/m.md").c_str(), &st);
  // Git records only the executable bit, so the mode needs a check of its own. The mask drops the
  // file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace velto::mission_certify
