/*
 * Mints a mission invite from one vault and resolves it into another through the command
 * dispatcher, with a fake relay in between. The mint posts ciphertext, nonce and tag to the relay
 * and puts the key in the link's fragment; the resolve fetches that envelope by token, decrypts it
 * with the key and writes the note into the Inbox. The relay tests share a fixture that points the
 * environment at the fake relay, and run over https and over http. Refusals are compared by
 * message, and by what did not happen: no request sent, no file written. The last two tests call
 * the helpers directly, with no relay.
 */
#include "commands/mission/invite_cmds.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/encoding.h"
#include "core/time.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "testing/errors.h"
#include "testing/fake_relay.h"
#include "testing/scoped_env.h"
#include "testing/temp_home.h"

namespace velto::commands::mission {
namespace {

using json::Json;
using testing::error_of;
using testing::FakeRelay;
using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

// CRLF line ends and non-ASCII text would show up any normalising on the way. The colon and slash
// in the title cannot stay in the note's file name.
constexpr const char* kBrief =
    "---\r\ntype: Mission\r\nmission_id: \"msn_demo1\"\r\ntitle: \"Audit: site/app\"\r\n---\r\n# Heading\r\n\r\nÉtude ✓\r\n";

// A decoding fault is recorded without ending the test, and the empty string then fails the
// caller's size check as well.
std::string decoded(const std::string& text) {
  std::string fault;
  auto bytes = encoding::unbase64url_strict(text, fault);
  EXPECT_TRUE(bytes) << fault;
  return bytes.value_or("");
}

// A sender's vault and a recipient's, relay credentials in the environment, and the
// fake relay over https (its own certificate trusted) or plain http on 127.0.0.1.
struct Invites : ::testing::TestWithParam<bool> {
  // The address is in mixed case on purpose: the mint test expects it unchanged in the request
  // header and lowered to abcdef in the body.
  Invites()
      : relay(FakeRelay::Options{.https = GetParam()}),
        address("VELTO_A2A_ADDRESS", "ABCdef"),
        token("VELTO_A2A_TOKEN", "secret-token"),
        url("VELTO_A2A_RELAY_URL", relay.url()) {
    // A generous limit: the 65 MiB answer must arrive whole even on a loaded machine.
    state.relay_calls = http::CallSettings{std::chrono::milliseconds(120000), relay.ca_file()};
    // The file name does not contain the mission id, so the mint has to find the note by the
    // mission_id in its frontmatter.
    write_file(sender / "Missions/audit.md", kBrief);
  }

  // An unexpected refusal is recorded and its text still returned, so later failures in the same
  // test may be mere consequences of it.
  Json call(const std::string& name, Json args) {
    auto a = dispatcher.call({name, std::move(args), {}});
    if (!a.ok) ADD_FAILURE() << name << ": " << a.value;
    return a.value;
  }
  // The reverse of call: success is the failure here. A string answer comes back without JSON
  // quotes, so tests compare plain text.
  std::string failure(const std::string& name, Json args) {
    auto a = dispatcher.call({name, std::move(args), {}});
    EXPECT_FALSE(a.ok) << a.value;
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
  }
  // The defaults carry outer spaces and capitals, so a plain mint() also covers trimming of both
  // values and lowering of the email.
  Json mint(std::string id = " msn_demo1 ", std::string email = "  Ann@Example.COM ") {
    return call("invite_mint_for_mission",
                {{"request", {{"vaultPath", sender.path()}, {"missionId", id}, {"recipientEmail", email}}}});
  }
  Json resolve(const std::string& tok, const std::string& key) {
    return call("invite_resolve_token", {{"vaultPath", recipient.path()}, {"token", tok}, {"key", key}});
  }
  // Skips the five characters of the marker itself. The link must contain it, as the position is
  // not checked.
  static std::string key_of(const Json& minted) {
    const std::string link = minted["inviteUrl"];
    return link.substr(link.find("#key=") + 5);
  }
  // Separates mint from resolve traffic, since the relay records both in one list.
  std::vector<FakeRelay::Recorded> requests_to(const std::string& prefix) {
    std::vector<FakeRelay::Recorded> out;
    for (auto& r : relay.requests())
      if (r.path.starts_with(prefix)) out.push_back(r);
    return out;
  }

  // Members are built in this order, and it matters: relay must exist before url is set from
  // relay.url(), and state before the dispatcher that is made from it.
  testing::TempHome home;
  testing::TempDir sender, recipient;
  FakeRelay relay;
  ScopedEnv address, token, url;
  lib::AppState state;
  lib::Dispatcher dispatcher{state};
};

TEST_P(Invites, MintedNoteResolvesIntoAnotherVaultByteForByte) {
  // Reading the clock on both sides of the mint bounds the expiry without a fake clock.
  const std::int64_t before = time::unix_now();
  Json minted = mint();
  const std::int64_t after = time::unix_now();
  const std::string tok = minted["token"];
  // Comparing dumps also catches an extra member. The key is random, so it is taken from the link
  // itself and judged by its length below.
  EXPECT_EQ(minted.dump(), Json({{"token", tok}, {"inviteUrl", fmt::format("{}/{}#key={}", INVITE_PAGE_BASE, tok,
                                                                         key_of(minted))}})
                               .dump());
  // 32 bytes make 43 base64url characters without padding, a length the refusal test relies on.
  EXPECT_EQ(decoded(key_of(minted)).size(), 32u);

  auto mints = requests_to("/invite/mint");
  ASSERT_EQ(mints.size(), 1u);
  EXPECT_EQ(mints[0].method, "POST");
  EXPECT_EQ(mints[0].header("Authorization"), "Bearer secret-token");
  EXPECT_EQ(mints[0].header("X-Velto-Address"), "ABCdef");
  EXPECT_EQ(mints[0].header("Content-Type"), "application/json");
  Json body = json::parse(mints[0].body);
  std::vector<std::string> keys;
  for (auto& [k, v] : body.items()) keys.push_back(k);
  // The exact set of members sent: neither the key nor the plain email address is among them.
  EXPECT_EQ(keys, (std::vector<std::string>{"expiresAt", "fromAddress", "missionCiphertext", "missionId",
                                            "missionNonce", "missionTag", "toEmailHash"}));
  EXPECT_EQ(mints[0].body, json::dump_compact(body));  // compact, as sent
  EXPECT_EQ(body["fromAddress"], "abcdef");
  EXPECT_EQ(body["missionId"], "msn_demo1");
  EXPECT_EQ(body["toEmailHash"], email_hash("ann@example.com"));
  const std::string expires = body["expiresAt"];
  EXPECT_TRUE(expires.ends_with("+00:00")) << expires;
  auto at = time::parse_rfc3339(expires);
  ASSERT_TRUE(at) << expires;
  // 604800 seconds are seven days, counted from some moment between the two clock readings.
  EXPECT_GE(*at, before + 604800);
  EXPECT_LE(*at, after + 604800);
  // The whole file is encrypted, frontmatter and CRLF included.
  EXPECT_EQ(decoded(body["missionCiphertext"]).size(), std::string(kBrief).size());
  // The tag travels apart from the ciphertext, which is why the sizes above are equal. Unpadded,
  // 22 characters hold 16 bytes, and the nonce's 16 characters hold 12.
  EXPECT_EQ(body["missionTag"].get<std::string>().size(), 22u);
  EXPECT_EQ(body["missionNonce"].get<std::string>().size(), 16u);

  // Token and key arrive with stray blanks and a newline, as from a careless paste, and must be
  // trimmed.
  Json first = resolve("  " + tok + " ", " " + key_of(minted) + "\n");
  // The title "Audit: site/app" becomes "Audit- site-app" in the name, while missionTitle below
  // keeps its original spelling.
  const std::string note = recipient / "Inbox/Mission - Audit- site-app.md";
  EXPECT_EQ(first.dump(), Json({{"token", tok},
                                {"missionId", "msn_demo1"},
                                {"missionTitle", "Audit: site/app"},
                                {"path", note},
                                {"alreadyExisted", false}})
                              .dump());
  EXPECT_EQ(read_file(note), kBrief);
  auto resolves = requests_to("/invite/resolve/");
  ASSERT_EQ(resolves.size(), 1u);
  EXPECT_EQ(resolves[0].method, "GET");
  EXPECT_EQ(resolves[0].path, "/invite/resolve/" + tok);
  // The token alone names the invite: credentials are set in the environment, yet the resolve must
  // not send them.
  EXPECT_FALSE(resolves[0].header("Authorization"));
  EXPECT_FALSE(resolves[0].header("X-Velto-Address"));
  EXPECT_EQ(resolves[0].body, "");

  // Resolving twice must be harmless: the same path comes back, flagged as existing, and the entry
  // count shows that no second copy was made.
  Json again = resolve(tok, key_of(minted));
  EXPECT_EQ(again["alreadyExisted"], true);
  EXPECT_EQ(again["path"], note);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(recipient / "Inbox"), {}), 1);
}

// The plain name and the one with the token suffix are both taken, so the search goes on to a
// number, starting at 2. The suffix here is "invite-t".
TEST_P(Invites, TakenNamesGetTheTokenSuffixAndNothingIsReplaced) {
  write_file(recipient / "Inbox/Mission - Audit- site-app.md", "someone else's note");
  write_file(recipient / "Inbox/Mission - Audit- site-app - invite-t.md", "and another");
  Json minted = mint();
  Json r = resolve(minted["token"], key_of(minted));
  EXPECT_EQ(r["path"], recipient / "Inbox/Mission - Audit- site-app - invite-t 2.md");
  EXPECT_EQ(read_file(r["path"]), kBrief);
  EXPECT_EQ(read_file(recipient / "Inbox/Mission - Audit- site-app.md"), "someone else's note");
  EXPECT_EQ(read_file(recipient / "Inbox/Mission - Audit- site-app - invite-t.md"), "and another");
}

// Begins with bad answers from the relay, then turns to requests that must be refused before the
// relay is called.
TEST_P(Invites, MintRefusals) {
  relay.script_mint(FakeRelay::Reply{401, "unauthorized", "text/plain"});
  EXPECT_EQ(failure("invite_mint_for_mission",
                    {{"request", {{"vaultPath", sender.path()}, {"missionId", "msn_demo1"}, {"recipientEmail", "a@b"}}}}),
            "invite relay returned 401: unauthorized");
  relay.script_mint(FakeRelay::Reply{200, R"({"tok":"x"})"});
  // The request is also accepted as an array, in the order vault path, mission id, recipient
  // email.
  EXPECT_EQ(failure("invite_mint_for_mission", {{"request", Json::array({sender.path(), "msn_demo1", "a@b"})}}),
            "could not parse invite response: missing field `token`");
  // A token that is not one URL-safe segment would end the link's path or forge its key.
  for (const char* bad : {"t#key=x", "a/b", "", "t?x"}) {
    // The four tokens bring, in turn, a fragment, a second path segment, nothing at all and a
    // query.
    relay.script_mint(FakeRelay::Reply{200, json::dump_compact(Json{{"token", bad}})});
    EXPECT_EQ(failure("invite_mint_for_mission", {{"request", Json::array({sender.path(), "msn_demo1", "a@b"})}}),
              "could not parse invite response: token is not URL-safe")
        << bad;
  }
  // The cases above did reach the relay. Clearing here lets the final check count just the ones
  // below.
  relay.clear_requests();

  auto refused = [&](Json request) {
    return failure("invite_mint_for_mission", {{"request", std::move(request)}});
  };
  EXPECT_EQ(refused(Json::array({sender / "gone", "msn_demo1", "a@b"})), "Vault path does not exist: " + (sender / "gone"));
  // Blank text counts as missing, be it spaces or a tab.
  EXPECT_EQ(refused(Json::array({sender.path(), "  ", "a@b"})), "Mission id is required.");
  EXPECT_EQ(refused(Json::array({sender.path(), "msn_demo1", " \t"})), "Recipient email is required.");
  EXPECT_EQ(refused(Json::array({sender.path(), "msn_other", "a@b"})), "Mission note not found: mission note not found");
  {
    ScopedEnv off("VELTO_A2A_RELAY_URL", "http://relay.example.com/mcp");
    EXPECT_EQ(refused(Json::array({sender.path(), "msn_demo1", "a@b"})),
              "invite mint failed: only https addresses are accepted (http://relay.example.com/invite/mint)");
  }
  {
    // Takes away the address and leaves the token set: half of the credentials is not enough.
    ScopedEnv no_address("VELTO_A2A_ADDRESS", std::nullopt);
    EXPECT_EQ(refused(Json::array({sender.path(), "msn_demo1", "a@b"})),
              "A2A relay credentials are required before creating an invite.");
  }
  EXPECT_TRUE(relay.requests().empty());
}

// Follows the order of the checks: input, decoding and lengths, decryption, content, then the
// target folder. One genuine invite serves throughout, and the helpers overwrite the relay's copy
// of it.
TEST_P(Invites, ResolveRefusals) {
  Json minted = mint();
  const std::string tok = minted["token"], key = key_of(minted);
  // Copied before anything is altered; the changed envelopes below start from it.
  const Json envelope = *relay.invite(tok);
  // A second mint supplies a key that is well formed but belongs to another invite.
  Json other = mint();
  auto refused = [&](std::string t, std::string k) {
    return failure("invite_resolve_token", {{"vaultPath", recipient.path()}, {"token", t}, {"key", k}});
  };
  // Changes one member and keeps the right key, so the refusal comes from that member. The altered
  // envelope stays on the relay until the next put_invite.
  auto with = [&](const char* member, std::string value) {
    Json e = envelope;
    e[member] = std::move(value);
    relay.put_invite(tok, e);
    return refused(tok, key);
  };
  relay.clear_requests();
  EXPECT_EQ(refused(" ", key), "Invite token is required.");
  EXPECT_EQ(refused(tok, "  "), "Invite key is required.");
  for (const char* bad : {"a/../b", "..", "t?x=1", "t#k", "t%2F"}) EXPECT_EQ(refused(bad, key), "Invite token is invalid.") << bad;
  EXPECT_TRUE(relay.requests().empty());  // none of these reached the relay

  // This key has the right alphabet and length, so the mismatch shows up only at decryption.
  EXPECT_EQ(refused(tok, key_of(other)), "Invite payload integrity check failed.");
  // The key fills offsets 0 to 42, so the added "=" (byte 61) stands at 43: padding is refused.
  EXPECT_EQ(refused(tok, key + "="), "invalid invite key payload: Invalid symbol 61, offset 43.");
  // "+" (byte 43) belongs to the standard base64 alphabet, not to the URL-safe one.
  EXPECT_EQ(refused(tok, "+" + key.substr(1)), "invalid invite key payload: Invalid symbol 43, offset 0.");
  EXPECT_EQ(refused(tok, encoding::base64url(std::string(16, 'k'))), "Invite payload key has an invalid length.");
  // The ciphertext is untouched, but the mission id is part of the associated data, so
  // authentication fails.
  EXPECT_EQ(with("missionId", "msn_demo2"), "Invite payload integrity check failed.");
  // Decodes to 8 bytes where 12 are needed; the tag below has 15 instead of 16.
  EXPECT_EQ(with("missionNonce", encoding::base64url(std::string(8, 'n'))), "Invite payload nonce has an invalid length.");
  EXPECT_EQ(with("missionTag", encoding::base64url(std::string(15, 't'))), "Invite payload tag has an invalid length.");
  EXPECT_EQ(with("missionCiphertext", "ab=c"), "invalid invite key payload: Invalid symbol 61, offset 2.");
  EXPECT_EQ(with("kind", "profile"), "Unsupported invite payload.");
  // The associated data takes the trimmed id, the comparison the id as received.
  EXPECT_EQ(with("missionId", "msn_demo1 "), "mission invite id mismatch: envelope has msn_demo1 , content has msn_demo1");

  // Encrypts the given text properly under a fresh key, so that decryption succeeds and the checks
  // on the content are reached. The matching key is e.key, not the minted one.
  auto sealed = [&](std::string_view brief) {
    EncryptedInvite e = encrypt_invite_markdown(brief, "msn_demo1");
    Json env = envelope;
    env["missionCiphertext"] = e.ciphertext;
    env["missionNonce"] = e.nonce;
    env["missionTag"] = e.tag;
    relay.put_invite(tok, env);
    return refused(tok, e.key);
  };
  EXPECT_EQ(sealed("mission_id: msn_demo1\n\xff\xfe"), "Invite payload is not valid UTF-8.");
  // An empty quoted id counts as no id.
  EXPECT_EQ(sealed("---\ntitle: x\nmission_id: \"\"\n---\n"), "mission invite payload is missing mission_id");
  relay.put_invite(tok, envelope);

  Json e = envelope;
  e.erase("missionTag");
  relay.put_invite(tok, e);
  EXPECT_EQ(refused(tok, key), "could not parse invite payload: missing field `missionTag`");
  // A repeated member is an error, not a case of the last one winning. Only the prefix is
  // compared; the rest is the parser's wording.
  relay.script_resolve(FakeRelay::Reply{200, R"({"token":"a","token":"b"})"});
  EXPECT_EQ(refused(tok, key).rfind("could not parse invite payload: ", 0), 0u);
  if (!GetParam()) {  // the bound does not depend on TLS: one transfer of 65 MiB is enough
    // Not a type the server compresses: the test is about the size read, not the server's gzip.
    relay.script_resolve(FakeRelay::Reply{200, std::string(65u << 20, ' '), "application/octet-stream"});
    // 65 MiB are 68157440 bytes, one MiB over the bound of 67108864.
    EXPECT_EQ(refused(tok, key), "could not parse invite payload: answer exceeds 67108864 bytes");
  }
  // Ends the scripted answer, so the relay looks tokens up again and an unknown one gets its 404.
  relay.script_resolve(std::nullopt);
  EXPECT_EQ(refused("unknown", key), "invite relay returned 404: invite not found");
  relay.put_invite(tok, envelope);

  EXPECT_FALSE(std::filesystem::exists(recipient / "Inbox"));  // nothing written by any refusal
  testing::TempDir elsewhere;
  // With Inbox linked to a folder outside the vault, a perfectly valid invite must still be
  // refused.
  std::filesystem::create_directory_symlink(elsewhere.path(), recipient / "Inbox");
  EXPECT_EQ(refused(tok, key), "target path escapes the vault");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  // Removes the link itself and not the folder it points to, which the last check still needs.
  std::filesystem::remove(recipient / "Inbox");
  // The target does not exist, so a plain existence test would take Inbox for missing. Creating it
  // through the link would leave a folder in elsewhere.
  std::filesystem::create_directory_symlink(elsewhere / "made-here", recipient / "Inbox");  // dangling
  EXPECT_EQ(refused(tok, key), "target path escapes the vault");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// Runs the fixture's tests once per transport and names the runs http and https instead of by
// number.
INSTANTIATE_TEST_SUITE_P(HttpsAndLoopbackHttp, Invites, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "https" : "http"; });

TEST(InviteParts, RelayUrlEmailHashAndAssociatedData) {
  // Outer blanks, trailing slashes and the /mcp ending must all go before the invite path is
  // added.
  a2a::A2ASyncState cred{"a", "t", "  https://relay.example.com/mcp//  "};
  EXPECT_EQ(relay_invite_url("/invite/mint", cred), "https://relay.example.com/invite/mint");
  // Without credentials the default relay is used, and the doubled leading slash shrinks to one.
  EXPECT_EQ(relay_invite_url("//invite/resolve/x", std::nullopt), std::string(a2a::DEFAULT_RELAY_URL) + "/invite/resolve/x");
  EXPECT_EQ(email_hash("  ANN@Example.com\t"), email_hash("ann@example.com"));
  EXPECT_EQ(email_hash("ann@example.com"), crypto::sha256_hex("ann@example.com"));
  EXPECT_NE(email_hash("ÉLISE@example.com"), email_hash("élise@example.com"));  // only A-Z are lowered
  EXPECT_EQ(INVITE_AAD_LABEL.size(), 27u);
  // The literal holds zero bytes, so its length is given: 1 + 13 + 1 + 6 = 21. Without it the
  // string would end at the first zero.
  EXPECT_EQ(invite_aad(" msn_x1 "), std::string(INVITE_AAD_LABEL) + std::string("\0mission_brief\0msn_x1", 21));
  EXPECT_EQ(error_of([] { invite_cipher(std::string(31, 'k')); }), "Invite payload key has an invalid length.");

  http::Request req = invite_mint_request(cred, "msn_x1", "A@b", {"k", "n", "c", "t"}, "2026-01-08T00:00:00+00:00");
  EXPECT_EQ(req.headers, (std::vector<std::pair<std::string, std::string>>{
                             {"Authorization", "Bearer t"}, {"X-Velto-Address", "a"}, {"Content-Type", "application/json"}}));
  EXPECT_TRUE(req.carries_secret);
  // The default wait is 20 seconds; the fixture above replaces it with 120.
  EXPECT_EQ(invite_http_client().timeout, std::chrono::milliseconds(20000));
}

// Seals each brief and writes it out without a relay, to show which line supplies the title and
// how the title turns into a file name.
TEST(InviteParts, BriefIdentifierTitleAndFileName) {
  struct Case {
    const char* name;
    const char* id;
    const char* brief;
    const char* file;  // the note's name in Inbox
    const char* title;
  } cases[] = {
      {"id only in the body, under its other spelling", "msn_c1", "# Étude\n\nmissionId: msn_c1\n",
       "Mission - -tude.md", "Étude"},
      {"no title line and no heading: the id", "msn_c2", "---\nmission_id: msn_c2\n---\nText\n",
       "Mission - msn_c2.md", "msn_c2"},
      {"the first title-giving line decides", "msn_c3", "# First\n---\ntitle: Second\nmission_id: \"msn_c3\"\n---\n",
       "Mission - First.md", "First"},
      {"an empty title is passed over", "msn_c4", "---\ntitle: \"\"\nmission_id: msn_c4\n---\n#  Tabs\there \n",
       "Mission - Tabs-here.md", "Tabs\there"},
  };
  // One vault serves all cases, which works because their ids and file names differ.
  testing::TempDir vault;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sealed under the case's own id: the envelope below must carry the same one or decryption
    // fails.
    EncryptedInvite e = encrypt_invite_markdown(c.brief, c.id);
    InviteResolveResult r = write_resolved_invite_mission(
        vault.path(), {"tok", "mission_brief", c.id, e.ciphertext, e.nonce, e.tag}, e.key);
    EXPECT_EQ(r.path, vault / (std::string("Inbox/") + c.file));
    EXPECT_EQ(r.missionTitle, c.title);
    EXPECT_EQ(read_file(r.path), c.brief);
  }

  // Unfit characters become dashes, one per accented letter, runs of spaces shrink to one, and a
  // name with nothing left becomes "Mission". In "- . -" the dot turns into a dash, the outer
  // dashes go, and trimming " - " leaves "-". The cut to 120 characters comes last: 119 letters
  // plus " b" are 121, so the space stays at the end.
  const std::pair<std::string, std::string> names[] = {
      {"Mission - Audit: site/app", "Mission - Audit- site-app"},
      {"  --Hello   world--  ", "Hello world"},
      {"/.:", "Mission"},
      {"- . -", "-"},  // dashes go from the ends first, then the spaces they leave
      {"Crème brûlée", "Cr-me br-l-e"},
      {std::string(130, 'a'), std::string(120, 'a')},
      {std::string(119, 'a') + " b", std::string(119, 'a') + " "},  // the cut may end in a space
  };
  for (const auto& [in, out] : names) EXPECT_EQ(sanitize_invite_filename_segment(in), out) << in;
}

}  // namespace
}  // namespace velto::commands::mission
