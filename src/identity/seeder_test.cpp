#include "identity/seeder.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/json.h"
#include "testing/temp_home.h"

namespace velto::identity::seeder {
namespace {

SeedInput basic(const Identity& id) {
  SeedInput in;
  in.address = id.address();
  in.public_key_hex = id.public_key_hex();
  in.display_name = "Jeanne Dupont";
  in.email = "jeanne@example.com";
  in.specialty = "Data";
  in.avatar = "_velto/assets/avatar.svg";
  in.terms_text = "t";
  in.terms_version = "1.0.1";
  in.privacy_text = "p";
  in.privacy_version = "1.0.1";
  in.accepted_at = "2026-01-01T00:00:00Z";
  in.language = "fr-FR";
  return in;
}

TEST(Seeder, TypeNotesAreWrittenByteForByte) {
  EXPECT_EQ(mission_type_note().size(), 346u);
  EXPECT_EQ(recommendation_type_note().size(), 273u);
  EXPECT_EQ(profile_type_note(),
            "---\ntype: Type\n_icon: user-check\n_color: \"#155DFF\"\n_order: 1\n---\n\n# Profile\n\nThe note describing "
            "the user themselves on Velto. The single Profile note in this workspace is published on velto.app when "
            "the user explicitly chooses to deploy it.\n");
}

TEST(Seeder, ProfileNoteGoldenWithAndWithoutScanInsights) {
  const Identity id = Identity::from_seed(std::string(32, '\x07'));
  SeedInput in = basic(id);
  in.country = "";
  in.needs_expert = true;
  EXPECT_EQ(my_profile_note(in),
            "---\ntype: Profile\naddress: " + id.address() +
                "\ndisplay_name: Jeanne Dupont\nspecialty: Data\ncountry: \nlanguage: fr-FR\n"
                "avatar: _velto/assets/avatar.svg\npersona_demandeur: true\npersona_expert: false\na2a_enabled: true\n"
                "last_updated_at: 2026-01-01T00:00:00Z\ndeployed_at: null\nlast_pushed_hash: null\n---\n\n"
                "# Jeanne Dupont\n\n[Bio to be filled in. Run the AI scan to draft this section automatically.]\n\n"
                "## Ce que je sais faire\n\n- (à compléter après le premier scan ou à la main)\n\n");
  in.display_name = "Dupont: \\Jeanne";
  in.bio = "  Ten years of data work.  ";
  in.domains = {{"d1", "Finance"}, {"d2", "  "}};
  in.skills = {{"SQL", "queries", "", "", {}, {}, {}, {}, {}, ""}, {" ", "skipped", "", "", {}, {}, {}, {}, {}, ""},
               {"Python", "", "", "", {}, {}, {}, {}, {}, ""}};
  in.strengths = {"rigour", " "};
  in.watchouts = {"deadlines"};
  const std::string note = my_profile_note(in);
  EXPECT_NE(note.find("display_name: \"Dupont: \\\\Jeanne\"\n"), std::string::npos);
  EXPECT_NE(note.find("# Dupont: \\Jeanne\n\nTen years of data work.\n\n## Domaines\n\n- Finance\n\n"
                      "## Ce que je sais faire\n\n- **SQL** \u2014 queries\n- **Python**\n\n"
                      "## Forces\n\n- rigour\n\n## Points de vigilance\n\n- deadlines\n\n"),
            std::string::npos)
      << note;
}

TEST(Seeder, PlaceholderDetectionOfAnExistingProfileNote) {
  struct Case {
    std::string text;
    bool regenerate;
  } cases[] = {
      {"---\na: 1\n---\n# T\n\n[Bio to be filled in. Run the AI scan to draft this section automatically.]\n\n"
       "## Skills\n- (à compléter après le premier scan ou à la main)\n",
       true},
      {"---\na: 1\n---\n", true},                    // frontmatter, empty body
      {"---\r\na: 1\r\n---\r\n  \r\n", true},        // CRLF delimiters
      {"", true},
      {"---\na: 1\n---\n# Title\n## More\n", false},  // headings only are kept
      {"---\na: 1\n---\n# T\nMy own line\n", false},
      {"no frontmatter, real text", false},
  };
  for (const auto& c : cases) EXPECT_EQ(my_profile_is_placeholder(c.text), c.regenerate) << c.text;
}

TEST(Seeder, SeedsAVaultThenChainsTheSecondEnvelopeAndKeepsUserFiles) {
  testing::TempDir vault;
  const Identity id = Identity::generate();
  SeedInput in = basic(id);
  testing::write_file(vault / "profile.md", "my own profile type");
  SeedReport r = seed_velto_identity(vault.path(), in, id);
  EXPECT_FALSE(r.profile_type_written);
  EXPECT_TRUE(r.mission_type_written && r.recommendation_type_written && r.my_profile_written);
  EXPECT_TRUE(r.identity_envelope_written && r.pubkey_written && r.public_profile_written);
  EXPECT_EQ(testing::read_file(vault / "profile.md"), "my own profile type");
  EXPECT_EQ(testing::read_file(vault / "_velto/pubkey.ed25519"), id.public_key_hex() + "\n");
  const std::string first = testing::read_file(vault / "_velto/identity.signed.json");
  EXPECT_EQ(json::parse(first)["previous_hash"], nullptr);

  const json::Json profile = json::parse(testing::read_file(vault / "_velto/profile.public.json"));
  EXPECT_EQ(json::dump_compact(profile),
            R"({"version":1,"address":")" + id.address() +
                R"(","displayName":"Jeanne Dupont","bio":"","role":"Data","projectLabel":"Profil Velto","aiAssisted":false,"domains":[],"services":[]})");

  // The user writes into the profile note; a second seeding keeps it and chains.
  testing::write_file(vault / "my-profile.md", "---\na: 1\n---\nMy own text\n");
  in.bio = " ";
  in.skills = {{"S", "", "", "", {"w"}, {}, {}, {}, {}, ""}};
  testing::write_file(vault / "_velto/identity.signed.tmp", "leftover");
  r = seed_velto_identity(vault.path(), in, id);
  EXPECT_FALSE(r.my_profile_written || r.mission_type_written);
  EXPECT_EQ(testing::read_file(vault / "my-profile.md"), "---\na: 1\n---\nMy own text\n");
  const json::Json second = json::parse(testing::read_file(vault / "_velto/identity.signed.json"));
  EXPECT_EQ(second["previous_hash"], "sha256:" + crypto::sha256_hex(first));
  const json::Json profile2 = json::parse(testing::read_file(vault / "_velto/profile.public.json"));
  EXPECT_EQ(profile2["aiAssisted"], true);
  EXPECT_EQ(profile2["services"][0]["whenToEngage"], json::Json::array({"w"}));
  EXPECT_EQ(profile2["services"][0]["toolsUsed"], json::Json::array());
}

TEST(Seeder, InvalidUtf8ProfileNoteStopsBeforeTheEnvelopeAndMissingVaultIsRefused) {
  testing::TempDir vault;
  const Identity id = Identity::generate();
  testing::write_file(vault / "my-profile.md", "bad \xff\xfe bytes");
  try {
    seed_velto_identity(vault.path(), basic(id), id);
    ADD_FAILURE();
  } catch (const SeedError& e) {
    EXPECT_EQ(e.kind, SeedError::Kind::Io);
    EXPECT_EQ(std::string(e.what()).rfind("i/o error while seeding: ", 0), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(vault / "_velto/identity.signed.json"));
  try {
    seed_velto_identity(vault / "nope", basic(id), id);
    ADD_FAILURE();
  } catch (const SeedError& e) {
    EXPECT_STREQ(e.what(), "vault path does not exist or is not a directory");
  }
}

TEST(Seeder, NeverWritesThroughALinkPlantedInTheVault) {
  testing::TempDir vault, outside;
  const Identity id = Identity::generate();
  testing::write_file(outside / "bashrc", "precious");
  std::filesystem::create_directories(vault / "_velto");
  std::filesystem::create_symlink(outside / "bashrc", vault / "_velto/pubkey.ed25519");
  EXPECT_THROW(seed_velto_identity(vault.path(), basic(id), id), SeedError);
  EXPECT_EQ(testing::read_file(outside / "bashrc"), "precious");
}

TEST(Seeder, NeverWritesThroughAFolderLinkLeadingOutOfTheVault) {
  for (const char* folder : {"_velto", "Recommendations"}) {
    testing::TempDir vault, outside;
    const Identity id = Identity::generate();
    std::filesystem::create_directory_symlink(outside.path(), vault / folder);
    SeedInput in = basic(id);
    in.diagnostic_items.push_back({});
    in.diagnostic_items.back().extract = "x";
    EXPECT_THROW(seed_velto_identity(vault.path(), in, id), SeedError) << folder;
    EXPECT_TRUE(std::filesystem::is_empty(outside.path())) << folder;
  }
}

}  // namespace
}  // namespace velto::identity::seeder
