/*
 * Checks both readouts against small vaults written for each case. The first test varies the
 * envelope and keeps the note fixed, the second does the reverse, so a changed result points to
 * one of the two files. Results are compared as compact JSON, where an absent value shows as null.
 */
#include "profile_push/readouts.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "testing/errors.h"
#include "testing/temp_home.h"

namespace velto::profile_push {
namespace {

using testing::error_of;
using testing::write_file;

TEST(IdentityReadouts, EnvelopeShapesAndTheShownAddress) {
  // Long enough to be shortened: 64 lower-case hex digits are shown as their first 16.
  const std::string local(64, 'c');
  struct Case {
    std::optional<std::string> envelope;  // nothing: no `_velto` at all
    std::string address;                  // read_velto_address: the value, "null" or "!error"
    std::string summary;                  // its compact JSON (display name from the note below)
  };
  // The padded capitals are shown whole, blanks included. An address of 42 is not text, so the
  // nested "u" is used, while the nested key is not. Without any address the first reader fails
  // and the summary still answers, even for an array.
  const Case cases[] = {
      {std::nullopt, "null", R"({"address":null,"displayName":"Jo","publicKeyHex":null})"},
      {R"({"address":")" + local + R"(","public_key_hex":"AB"})", "\"" + local.substr(0, 16) + "\"",
       R"({"address":")" + local.substr(0, 16) + R"(","displayName":"Jo","publicKeyHex":"AB"})"},
      {R"({"address":" )" + std::string(64, 'C') + R"( "})", "\" " + std::string(64, 'C') + " \"",
       R"({"address":" )" + std::string(64, 'C') + R"( ","displayName":"Jo","publicKeyHex":null})"},
      {R"({"address":42,"unsigned":{"address":"u","public_key_hex":"k"}})", "\"u\"",
       R"({"address":"u","displayName":"Jo","publicKeyHex":null})"},
      {R"({"public_key_hex":"k"})", "!identity envelope is missing address",
       R"({"address":null,"displayName":"Jo","publicKeyHex":"k"})"},
      {R"([1,2])", "!identity envelope is missing address",
       R"({"address":null,"displayName":"Jo","publicKeyHex":null})"},
  };
  for (const auto& c : cases) {
    testing::TempDir vault;
    write_file(vault / "my-profile.md", "---\ndisplay_name: '  Jo '\n---\n");
    if (c.envelope) write_file(vault / "_velto/identity.signed.json", *c.envelope);
    std::string address;
    // Written as JSON so that a missing address gives null without quotes, distinct from any text.
    const std::string error = error_of<ProfileError>([&] { address = json::dump_compact(json::opt(read_velto_address(vault.path()))); });
    EXPECT_EQ(error.empty() ? address : "!" + error, c.address);
    EXPECT_EQ(json::dump_compact(to_json(read_velto_identity_summary(vault.path()))), c.summary)
        << c.envelope.value_or("none");
  }

  // A folder of that name is no envelope; a broken one fails both, each its own way.
  testing::TempDir vault;
  // A folder in the envelope's place, and no note, so every member of the summary is null.
  std::filesystem::create_directories(vault / "_velto/identity.signed.json");
  EXPECT_EQ(read_velto_address(vault.path()), std::nullopt);
  EXPECT_EQ(json::dump_compact(to_json(read_velto_identity_summary(vault.path()))),
            R"({"address":null,"displayName":null,"publicKeyHex":null})");
  std::filesystem::remove(vault / "_velto/identity.signed.json");
  write_file(vault / "_velto/identity.signed.json", "{");
  // Both readers have to refuse the unfinished JSON with the same opening words.
  for (const std::function<void()>& read : std::initializer_list<std::function<void()>>{
           [&] { read_velto_address(vault.path()); }, [&] { read_velto_identity_summary(vault.path()); }})
    EXPECT_TRUE(error_of<ProfileError>(read).starts_with("identity envelope is not valid JSON: "));
}

TEST(IdentityReadouts, ProfileNoteFaultsGiveANullName) {
  // In order: a blank name, no frontmatter, an unclosed YAML list, a frontmatter without the name,
  // and a byte that is not valid UTF-8.
  const char* notes[] = {
      "---\ndisplay_name: '   '\n---\n",
      "no frontmatter",
      "---\ndisplay_name: [x\n---\n",
      "---\nother: 1\n---\n",
      "bad \xff",
  };
  for (const char* note : notes) {
    testing::TempDir vault;
    // A good envelope in each round, so a null can come only from the note.
    write_file(vault / "_velto/identity.signed.json", R"({"address":"a","public_key_hex":"k"})");
    write_file(vault / "my-profile.md", note);
    EXPECT_EQ(json::dump_compact(to_json(read_velto_identity_summary(vault.path()))),
              R"({"address":"a","displayName":null,"publicKeyHex":"k"})")
        << note;
  }
}

}  // namespace
}  // namespace velto::profile_push
