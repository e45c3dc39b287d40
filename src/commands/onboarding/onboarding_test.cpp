/*
 * Seeds identities into a temporary vault with a temporary home and an in-memory key store, then
 * inspects what landed in each of the three. One valid payload serves as the base, and tests
 * change single fields of it to reach a particular refusal. Success is checked from the outside:
 * files are parsed again, the signature is verified and the registry is queried. For refusals, the
 * key count and the vault's file list must be the same as before. The last test stays with the
 * JSON readers and seeds nothing.
 */
#include "commands/onboarding/onboarding.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/encoding.h"
#include "core/error.h"
#include "identity/envelope.h"
#include "identity/identity.h"
#include "identity/keychain.h"
#include "identity/legal/legal_texts.h"
#include "identity/registry.h"
#include "testing/temp_home.h"

namespace velto::commands::onboarding {
namespace {

using json::Json;
namespace stdfs = std::filesystem;

// A payload that seeds successfully. The e-mail has outer spaces and capitals on purpose, so that
// lookups with another spelling test the normalising. bio, scanInsights and reuseAddress are left
// out, which covers their defaults.
Json payload_json(const std::string& vault) {
  return {{"vaultPath", vault},
          {"language", "fr-FR"},
          {"profile",
           {{"displayName", "Jeanne Dupont"},
            {"email", " Jeanne@Example.com "},
            {"country", "FR"},
            {"specialty", "Data"},
            {"avatarDataUrl", ""}}},
          {"siretEnrichment", {{"siret", "12345678900011"}, {"siren", "123456789"}, {"raisonSociale", "ACME"}}},
          {"persona", {{"needsExpert", true}, {"offersExpertise", false}}},
          {"terms",
           {{"acceptedAt", "2026-12-15T19:00:00.123Z"},
            {"termsVersion", "1.0.1"},
            {"privacyVersion", "1.0.1"},
            {"termsCanonicalText", std::string(identity::legal::kTermsText)},
            {"privacyCanonicalText", std::string(identity::legal::kPrivacyText)}}}};
}

// Gives the text of the CommandError, or "(no error)", so that a seed which wrongly succeeds shows
// up as a plain string mismatch.
std::string seed_error(const Json& payload, platform::SecretStore& store) {
  try {
    seed_onboarding_identity(read_seed_payload(payload), store);
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(dir)) out.push_back(stdfs::relative(e.path(), dir).string());
  // Directory iteration has no fixed order, so the paths are sorted to make two listings
  // comparable. The listing holds names, not contents.
  std::sort(out.begin(), out.end());
  return out;
}

// A new fixture object is built for each test, so keys, registry entries and vault files do not
// carry over.
class Onboarding : public ::testing::Test {
 protected:
  testing::TempHome home;
  testing::TempDir vault;
  platform::MemorySecretStore store;
};

TEST_F(Onboarding, SeedWritesVerifiableFilesRecordsTheRegistryAndDetectsTheDuplicate) {
  const Json result = seed_onboarding_identity(read_seed_payload(payload_json(vault.path())), store);
  const std::string address = result["address"];
  // Comparing the dumped text also pins the order of the fields and the absence of further ones.
  // Address and key differ from run to run and are therefore taken from the result itself.
  EXPECT_EQ(json::dump_compact(result),
            R"({"address":")" + address + R"(","publicKeyHex":")" + result["publicKeyHex"].get<std::string>() +
                R"(","profileTypeWritten":true,"myProfileWritten":true,"identityEnvelopeWritten":true,"pubkeyWritten":true,"publicProfileWritten":true})");
  // The key is in the keychain under the address, and the address is the key's.
  auto id = identity::keychain::load(store, address);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->public_key_hex(), result["publicKeyHex"]);

  const Json envelope = json::parse(testing::read_file(vault / "_velto/identity.signed.json"));
  EXPECT_EQ(envelope["address"], address);
  EXPECT_EQ(envelope["siret"]["raison_sociale"], "ACME");
  // The recorded hash must be that of the bundled text, written as "sha256:" followed by hex
  // digits.
  EXPECT_EQ(envelope["cgu_acceptance"]["canonical_hash"],
            "sha256:" + crypto::sha256_hex(identity::legal::kTermsText));
  identity::PublicKeyBytes pk;
  identity::SignatureBytes sig;
  std::memcpy(pk.data(), id->public_key_bytes().data(), 32);
  // substr(8) drops the 8-character prefix in front of the hex digits; the 64 bytes copied then
  // correspond to 128 digits.
  std::memcpy(sig.data(), encoding::unhex(envelope["signature"].get<std::string>().substr(8))->data(), 64);
  // The signed bytes are rebuilt from the envelope as parsed from disk, so this also fails if the
  // file differs from what was signed.
  EXPECT_EQ(identity::verify(pk, identity::envelope::signed_message(envelope), sig), identity::VerifyOutcome::Valid);
  EXPECT_NE(testing::read_file(vault / "my-profile.md").find("avatar: _velto/assets/avatar.svg\n"), std::string::npos);
  EXPECT_FALSE(stdfs::exists(vault / "_velto/assets"));  // the default avatar is not a file

  // The registry knows this e-mail and SIRET, whatever their spacing and case.
  const Json dup = check_identity_duplicate(read_probe(Json::array({"jeanne@example.com ", "12345678900011"})));
  EXPECT_EQ(json::dump_compact(dup), R"({"address":")" + address + R"(","workspacePath":")" + vault.path() +
                                         R"(","createdAt":"2026-12-15T19:00:00.123Z","displayName":"Jeanne Dupont"})");
  // The same e-mail without the SIRET is a different hash, so nothing is found.
  EXPECT_EQ(check_identity_duplicate(read_probe({{"email", "jeanne@example.com"}, {"siret", nullptr}})), nullptr);

  // Seeding again needs the address to reuse; with it, the envelope chains.
  const std::string first = testing::read_file(vault / "_velto/identity.signed.json");
  EXPECT_EQ(seed_error(payload_json(vault.path()), store), "seed failed: identity already exists for this vault");
  // Still one key: the refused seed did not generate a second one.
  EXPECT_EQ(store.size(), 1u);
  Json again = payload_json(vault.path());
  again["reuseAddress"] = address;
  const Json second = seed_onboarding_identity(read_seed_payload(again), store);
  EXPECT_EQ(second["address"], address);
  EXPECT_TRUE(second["myProfileWritten"]);  // the note still held only its placeholders
  // Reusing the address loads the existing key, so the count stays at one here too.
  EXPECT_EQ(store.size(), 1u);
  // first was read before the second seed. The new envelope names the hash of that file's text,
  // which links it to the one it replaced.
  EXPECT_EQ(json::parse(testing::read_file(vault / "_velto/identity.signed.json"))["previous_hash"],
            "sha256:" + crypto::sha256_hex(first));
}

// The table is run against one vault and one store, which works because no case may leave anything
// behind. Later parts cover refusals by the key store: a missing key, a failed load and a failed
// store.
TEST_F(Onboarding, RefusalsComeBeforeAnyKeyIsMadeOrFileWritten) {
  // A registry entry for another address, to exercise the reuse checks.
  const auto hash = identity::registry::compute_identity_hash(std::string("12345678900011"), "jeanne@example.com");
  identity::registry::record(hash, {"abc123", "/elsewhere", "2026-01-01T00:00:00Z", "J"});
  // Generated but not put into the store, so the address is well formed and yet has no key.
  const std::string missing_key = identity::Identity::generate().address();

  // change edits a fresh valid payload, so the error can be put down to that one edit.
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string error;
  } cases[] = {
      {"no vault", [&](Json& p) { p["vaultPath"] = vault / "missing"; },
       "seed failed: vault path does not exist or is not a directory"},
      {"vault is a file", [&](Json& p) { p["vaultPath"] = vault / "file.txt"; },
       "seed failed: vault path does not exist or is not a directory"},
      {"trailing space", [](Json& p) { p["terms"]["termsVersion"] = "1.0.1 "; },
       "seed failed: unsupported legal document version"},
      {"old privacy", [](Json& p) { p["terms"]["privacyVersion"] = "1.0.0"; },
       "seed failed: unsupported legal document version"},
      {"crlf terms",
       [](Json& p) {
         std::string t(identity::legal::kTermsText);
         std::string crlf;
         // The wording stays the same and just the line feeds become CRLF: the comparison with the
         // bundled text makes no allowance for line endings.
         for (char c : t) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         p["terms"]["termsCanonicalText"] = crlf;
       },
       "seed failed: legal document payload does not match bundled terms"},
      {"no offset", [](Json& p) { p["terms"]["acceptedAt"] = "2026-12-15T19:00:00"; },
       "seed failed: invalid terms acceptance timestamp"},
      {"unknown reuse", [](Json& p) { p["reuseAddress"] = "abc"; p["siretEnrichment"] = nullptr; },
       "seed failed: reuse address was not found for this email/SIRET"},
      {"upper-case reuse", [](Json& p) { p["reuseAddress"] = "ABC123"; },
       "seed failed: reuse address does not match this email/SIRET"},
      {"huge avatar",
       [](Json& p) {
         // One byte over the limit, counted before encoding; the base64 text itself is about a
         // third longer.
         p["profile"]["avatarDataUrl"] = "data:image/png;base64," + encoding::base64(std::string(kMaxAvatarBytes + 1, 'x'));
       },
       "avatar write failed: the avatar image is larger than 5 MiB"},
  };
  testing::write_file(vault / "file.txt", "x");
  // Taken after file.txt is written, so that file belongs to the expected state.
  const auto before = listing(vault.path());
  for (const auto& c : cases) {
    Json p = payload_json(vault.path());
    c.change(p);
    EXPECT_EQ(seed_error(p, store), c.error) << c.name;
    EXPECT_EQ(store.size(), 0u) << c.name;
    EXPECT_EQ(listing(vault.path()), before) << c.name;
  }
  // Known to the registry but not to the keychain: the restore names the stale entry.
  identity::registry::record(hash, {missing_key, "/elsewhere", "2026-01-01T00:00:00Z", "J"});
  Json p = payload_json(vault.path());
  p["reuseAddress"] = missing_key;
  EXPECT_EQ(seed_error(p, store), "identity restore failed: no Keychain entry found for address " + missing_key +
                                      "; the registry may be stale");
  // A failing backend must be told apart from a missing entry: the message changes though the
  // payload is the same.
  store.fail_next_load("no Secret Service is available (test)");
  EXPECT_EQ(seed_error(p, store), "identity restore failed: keychain backend error: no Secret Service is available (test)");
  EXPECT_EQ(listing(vault.path()), before);
  // Without a Secret Service nothing is generated into the vault either.
  store.fail_next_store("no Secret Service is available (test)");
  // This payload has no reuseAddress, so the seed takes the path that generates a key, and fails
  // when storing it. The listing below shows that the key is stored before the vault is written
  // to.
  EXPECT_EQ(seed_error(payload_json(vault.path()), store),
            "identity generation failed: keychain backend error: no Secret Service is available (test)");
  EXPECT_EQ(listing(vault.path()), before);
}

TEST_F(Onboarding, AvatarDataUrlRules) {
  // The literal holds no zero byte, so nothing is cut off when it is converted from a C string.
  const std::string png = encoding::base64("\x89PNG\r\n\x1a\n");
  // The extension follows the declared media type and not the bytes: the same PNG data is accepted
  // as jpg, gif or webp. The type is matched without regard to case, the "base64" marker with it.
  // written tells an uploaded SVG from the default avatar, as both have the path avatar.svg.
  struct Case {
    std::string url, path;
    bool written;
  } cases[] = {
      {"data:IMAGE/PNG;base64," + png, "_velto/assets/avatar.png", true},
      {"data:image/jpg;base64," + png, "_velto/assets/avatar.jpg", true},
      {"data:image/jpeg;base64," + png, "_velto/assets/avatar.jpg", true},
      {"data:image/gif;base64," + png, "_velto/assets/avatar.gif", true},
      {"data:image/webp;base64," + png, "_velto/assets/avatar.webp", true},
      {"data:image/svg+xml;base64," + encoding::base64("<svg/>"), "_velto/assets/avatar.svg", true},
      {"data:text/plain;base64," + png, "_velto/assets/avatar.svg", false},  // not an image: default
      {"data:;base64," + png, "_velto/assets/avatar.svg", false},
      {"data:image/png;BASE64," + png, "_velto/assets/avatar.svg", false},
      {" data:image/png;base64," + png, "_velto/assets/avatar.svg", false},
      {"data:image/png;base64", "_velto/assets/avatar.svg", false},
      {"data:image/png;base64,@@@", "_velto/assets/avatar.svg", false},
      {"data:image/png;base64,iVBO Rw==", "_velto/assets/avatar.svg", false},
      {"   ", "_velto/assets/avatar.svg", false},
      {"", "_velto/assets/avatar.svg", false},
  };
  for (const auto& c : cases) {
    const AvatarChoice a = choose_avatar(c.url);
    EXPECT_EQ(a.path, c.path) << c.url;
    // Refused URLs are no error: they give the default path and no bytes to write.
    EXPECT_EQ(a.bytes.has_value(), c.written) << c.url;
  }
  // The table calls choose_avatar directly; this seed shows that its choice reaches both the asset
  // file and the profile note.
  Json p = payload_json(vault.path());
  p["profile"]["avatarDataUrl"] = cases[0].url;
  seed_onboarding_identity(read_seed_payload(p), store);
  EXPECT_EQ(testing::read_file(vault / "_velto/assets/avatar.png"), "\x89PNG\r\n\x1a\n");
  EXPECT_NE(testing::read_file(vault / "my-profile.md").find("avatar: _velto/assets/avatar.png\n"), std::string::npos);
}

TEST_F(Onboarding, RegistryFailureDoesNotFailTheSeed) {
  // A plain file in the folder's place keeps the registry from creating or opening anything below
  // it, whatever the user's rights.
  testing::write_file(home / ".velto", "a file where the folder should be");
  ::testing::internal::CaptureStderr();
  const Json result = seed_onboarding_identity(read_seed_payload(payload_json(vault.path())), store);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The envelope is written all the same: the registry failure is reported on stderr and does not
  // undo the seed.
  EXPECT_TRUE(result["identityEnvelopeWritten"]);
  // A prefix test, since the rest of the line is the system's own error text.
  EXPECT_EQ(err.rfind("velto: identity registry update failed: registry i/o error: ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
}

TEST(OnboardingPayload, RecordsDefaultsAndRefusals) {
  // "/v" need not exist, because reading a payload does not look at the disk.
  Json p = payload_json("/v");
  p["scanInsights"] = {{"domains", Json::array({{{"id", "d1"}, {"shortLabel", ""}}, {{"id", "d2"}, {"shortLabel", "Two"}}})},
                       {"diagnosticItems", Json::array({{{"extract", "e"}, {"dateIso", nullptr}}})}};
  const auto read = read_seed_payload(p);
  ASSERT_TRUE(read.scan_insights);
  // An empty label falls back to the id, while "Two" below is kept as given.
  EXPECT_EQ(read.scan_insights->domains[0].short_label, "d1");
  EXPECT_EQ(read.scan_insights->domains[1].short_label, "Two");
  // skills is missing from the insights and becomes an empty list; without scanInsights as a
  // whole, the optional itself is empty.
  EXPECT_TRUE(read.scan_insights->skills.empty());
  EXPECT_EQ(read.scan_insights->diagnostic_items[0].date_iso, std::nullopt);
  EXPECT_EQ(read.profile.bio, "");
  EXPECT_FALSE(read_seed_payload(payload_json("/v")).scan_insights);

  // Catches DecodeError alone, so a refusal of another type would escape and fail the test.
  auto refused = [](Json q) {
    try {
      read_seed_payload(q);
    } catch (const json::DecodeError& e) {
      return std::string(e.what());
    }
    return std::string("(accepted)");
  };
  Json q = payload_json("/v");
  q.erase("persona");
  EXPECT_EQ(refused(q), "missing field `persona`");
  q = payload_json("/v");
  // A missing bio is fine, as seen above, but null is not. The wording of the refusal is left open
  // here and for the null list below.
  q["profile"]["bio"] = nullptr;
  EXPECT_NE(refused(q), "(accepted)");
  q = payload_json("/v");
  q["scanInsights"] = {{"skills", nullptr}};
  EXPECT_NE(refused(q), "(accepted)");

  // The draft's records in their shorter array forms, as the scan may write them.
  q = payload_json("/v");
  // Records may be arrays that stop early: a skill of one element has its name, and the remaining
  // fields take their defaults. The domain has an id alone, so its label falls back to "d1".
  q["scanInsights"] = {{"skills", Json::array({Json::array({"Only a name"})})},
                       {"domains", Json::array({Json::array({"d1"})})}};
  const auto short_forms = read_seed_payload(q);
  EXPECT_EQ(short_forms.scan_insights->skills[0].name, "Only a name");
  EXPECT_TRUE(short_forms.scan_insights->skills[0].approach.empty());
  EXPECT_EQ(short_forms.scan_insights->domains[0].short_label, "d1");
  // Too short is accepted, too long is not: four elements are more than a domain record has
  // fields.
  q["scanInsights"] = {{"domains", Json::array({Json::array({"a", "b", "c", "d"})})}};
  EXPECT_EQ(refused(q), "invalid length 4, expected fewer elements in array");
}

}  // namespace
}  // namespace velto::commands::onboarding
