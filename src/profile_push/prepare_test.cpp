/*
 * Checks the profile preparation against temporary vaults written to disk, and its text helpers on
 * plain strings. A Vault starts with an envelope, and a test adds the public document, the note or
 * both before calling prepare_profile_push. Expected outcomes sit in tables: a text starting with
 * "=" packs the fields of a successful result, any other is the beginning of the expected error.
 * Errors are compared by their start because the tail may come from the parser or the system.
 */
#include "profile_push/prepare.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "testing/errors.h"
#include "testing/seeded_vault.h"
#include "testing/temp_home.h"

namespace velto::profile_push {
namespace {

using testing::write_file;

// Lowercase hex of the full length, so shown_address cuts it to 16 characters; another letter case
// or length would come back whole.
const std::string kAddress(64, 'a');  // the seeding's 64-hex form

// A vault with an envelope holding `address` and, when given, the two sources.
struct Vault {
  testing::TempDir dir;
  // Without an argument the envelope holds kAddress, which suits tests that are about the sources
  // and not about the address.
  explicit Vault(const std::string& envelope = R"({"address":")" + kAddress + R"("})") {
    write_file(dir / "_velto/identity.signed.json", envelope);
  }
  // Several tests call this again on the same vault and count on the new text replacing the old.
  void document(const std::string& text) const { write_file(dir / "_velto/profile.public.json", text); }
  void note(const std::string& text) const { write_file(dir / "my-profile.md", text); }
  std::string path() const { return dir.path(); }
};

// Gives the text of the ProfileError that the preparation throws; the prepared value itself is
// discarded.
std::string failure(const std::string& vault) {
  return testing::error_of<ProfileError>([&] { prepare_profile_push(vault); });
}

// Covers several rules at once: the quoted name has outer blanks to trim, the paragraph spans two
// lines to be joined, and the skill has a bold name with an em dash before its summary.
const char* kNote =
    "---\ndisplay_name: \" Jo \"\nspecialty: technology-development\n---\n\n# Jo\n\nFirst line\nsecond line\n\n"
    "## Ce que je sais faire\n\n- **SQL** \u2014 queries\n";

TEST(ProfilePreparation, SeededVaultPublishesItsPublicDocumentUnderTheRelayAddress) {
  testing::TempDir vault;
  const auto id = identity::Identity::generate();
  testing::seed_vault(vault.path(), id);
  const Json answer = to_json(prepare_profile_push(vault.path()));
  // Comparing the whole text pins the key order, the empty headline and the null `proof` as well
  // as the values.
  EXPECT_EQ(json::dump_compact(answer),
            R"({"address":")" + id.relay_address() + R"(","source":"profile.public.json","args":{"vaultPath":")" +
                vault.path() +
                R"(","displayName":"Jeanne Dupont","role":"Technologie, développement, données",)"
                R"("progressionHeadline":"","projectLabel":"Profil Velto","competencies":[)" +
                json::dump_compact(skill_extraction::to_json([] {
                  // Builds the expected skill inside the expression and sets three fields, so the
                  // rest are compared at their defaults.
                  ExtractedSkill s;
                  s.name = "SQL";
                  s.summary = "Requêtes et modèles";
                  s.domain_id = "technology-development";
                  return s;
                }())) +
                R"(],"proof":null}})");

  // Without the public document the note the seeding wrote gives the same profile.
  std::filesystem::remove(vault / "_velto/profile.public.json");
  // The same vault now takes the other path. The default headline shows that the seeded note
  // offers no usable paragraph.
  const auto from_note = prepare_profile_push(vault.path());
  EXPECT_EQ(from_note.source, "my-profile.md");
  EXPECT_EQ(from_note.args.progression_headline, "Profil professionnel supervisé avec Velto.");
  // ASSERT stops the test here, since the next line indexes the first element.
  ASSERT_EQ(from_note.args.competencies.size(), 1u);
  EXPECT_EQ(from_note.args.competencies[0].summary, "Requêtes et modèles");
}

// One vault is taken through a series of states, so the steps depend on their order. The note
// stays in place throughout, which makes any fallback to it visible.
TEST(ProfilePreparation, SourcePrecedenceAndEnvelopeAddress) {
  Vault v;
  v.note(kNote);
  EXPECT_EQ(prepare_profile_push(v.path()).source, "my-profile.md");
  std::filesystem::create_directories(v.dir / "_velto/profile.public.json");  // a folder falls back
  EXPECT_EQ(prepare_profile_push(v.path()).source, "my-profile.md");
  // The folder has to go before a file of the same name can be written.
  std::filesystem::remove(v.dir / "_velto/profile.public.json");
  v.document(R"({"displayName":"Doc","services":[{"name":"S"}]})");
  EXPECT_EQ(prepare_profile_push(v.path()).source, "profile.public.json");
  // Cut off after the comma. The valid note is still there, yet the result is an error and not a
  // fallback.
  v.document(R"({"displayName":"Doc","services":[{"name":"S"}],)");
  EXPECT_TRUE(failure(v.path()).starts_with("profile.public.json is invalid: ")) << failure(v.path());
  // Removed so that the envelope cases below run against the note.
  std::filesystem::remove(v.dir / "_velto/profile.public.json");

  // An empty second text means success. In the first row the address 42 is not a string, so the
  // one under `unsigned` is used, and "ABC def" comes back whole because it is not 64 hex
  // characters.
  const std::pair<std::string, std::string> envelopes[] = {
      {R"({"address":42,"unsigned":{"address":"ABC def"}})", ""},
      {R"({"unsigned":{}})", "identity envelope is missing address"},
      {R"([{"address":"x"}])", "identity envelope is missing address"},
      {R"({"address":)", "identity envelope is not valid JSON: "},
  };
  for (const auto& [envelope, why] : envelopes) {
    write_file(v.dir / "_velto/identity.signed.json", envelope);
    if (why.empty())
      EXPECT_EQ(prepare_profile_push(v.path()).address, "ABC def");
    else
      EXPECT_TRUE(failure(v.path()).starts_with(why)) << envelope << ": " << failure(v.path());
  }
  std::filesystem::remove(v.dir / "_velto/identity.signed.json");
  // Start and end are checked apart, as the system's own error text stands between them.
  EXPECT_TRUE(failure(v.path()).starts_with("cannot read " + (v.dir / "_velto/identity.signed.json") + ": "));
  EXPECT_TRUE(failure(v.path()).ends_with(". Run the onboarding before publishing."));
}

TEST(ProfilePreparation, PublicDocumentChecksAndFields) {
  // Same length as kAddress but in capitals, to show that the address comparison heeds letter
  // case.
  const std::string upper = std::string(64, 'A');
  struct Case {
    std::string document, want;  // the error, or "=role|headline|label|names"
  };
  // The last row uses the array form: address, displayName, bio, role, projectLabel, services. Its
  // role and domain are both empty, so the expected text starts with "=|". In the row with both a
  // role and a health-care service, the role wins over the domain.
  const Case cases[] = {
      {R"({"displayName":" ","services":[]})", "profile.public.json is missing displayName"},
      {R"({"displayName":"D","services":[{"name":"   "}]})", "profile.public.json has no publishable services"},
      {R"({"displayName":"D","services":[{"summary":"s"}]})", "profile.public.json is invalid: missing field `name`"},
      {R"({"displayName":"D","services":[{"name":"S"}],"address":")" + upper + R"("})",
       "profile.public.json address does not match identity envelope"},
      {R"({"displayName":"D","displayName":"E","services":[{"name":"S"}]})",
       "profile.public.json is invalid: duplicate field `displayName`"},
      {R"({"displayName":"D","bio":null,"services":[{"name":"S"}]})", "profile.public.json is invalid: invalid type"},
      {R"("profile")", "profile.public.json is invalid: invalid type: string \"profile\", expected struct "
                       "PublicProfileDocument"},
      // The checks run in the order name, services, address.
      {R"({"services":[],"address":"x"})", "profile.public.json is missing displayName"},
      {R"({"displayName":"D","services":[],"address":"x"})", "profile.public.json has no publishable services"},
      {R"({"displayName":"D","role":"technology-development","services":[{"name":"S","domainId":"health-care"}],)"
       R"("address":"  "})",
       "=Technologie, développement, données||Profil Velto|S"},
      {R"({"displayName":"D","role":" Coach ","projectLabel":"  Mine ","bio":" b ","services":[{"name":" S "}]})",
       "=Coach| b |  Mine |S"},
      {R"({"displayName":"D","projectLabel":"  ","services":[{"name":" "},{"name":"T","domainId":"health-care"}],)"
       R"("address":")" + kAddress + R"("})",
       "=Santé, soin||Profil Velto|T"},
      {R"({"displayName":"D","services":[{"name":"T","domainId":"HEALTH-CARE"}]})", "=HEALTH-CARE||Profil Velto|T"},
      {R"(["", "D", "", "", "", [["S", "sum"]]])", "=||Profil Velto|S"},
  };
  for (const auto& c : cases) {
    Vault v;
    v.note(kNote);  // never read while the document exists
    v.document(c.document);
    // `want` must not be empty, since front() reads its first character.
    if (c.want.front() != '=') {
      EXPECT_TRUE(failure(v.path()).starts_with(c.want)) << c.document << "\n" << failure(v.path());
      continue;
    }
    const auto p = prepare_profile_push(v.path());
    // Names are joined without a separator, enough to show which services were kept and in what
    // order.
    std::string names;
    for (const auto& s : p.args.competencies) names += s.name;
    EXPECT_EQ("=" + p.args.role + "|" + p.args.progression_headline + "|" + p.args.project_label + "|" + names, c.want)
        << c.document;
    // Holds for each successful row, whether or not the document gave an address.
    EXPECT_EQ(p.address, kAddress.substr(0, 16));
  }
}

TEST(ProfilePreparation, ProfileNoteFrontmatterAndHeadline) {
  // Valid skills shared by many rows, so that the failure under test is not masked by the
  // complaint about missing skills.
  const std::string skills = "## Skills\n- **SQL** \u2014 queries\n";
  struct Case {
    std::string note, want;  // the error, or "=name|role|headline"
  };
  // Some rows differ by a single character: "---\n---\n" has no frontmatter, while "---\n\n---\n"
  // has an empty one and fails later on display_name. A blank line or a byte order mark before the
  // opening dashes also counts as no frontmatter. The last row is not valid UTF-8 and fails while
  // being read.
  const Case cases[] = {
      {kNote, "=Jo|Technologie, développement, données|First line second line"},
      {"---\r\ndisplay_name: Jo\r\nspecialty: Coach\r\n---\r\n# Jo\r\n\r\n## Skills\r\n- SQL\r\n", "=Jo|Coach|Profil "
                                                                                                    "professionnel "
                                                                                                    "supervisé avec "
                                                                                                    "Velto."},
      {"---\r\ndisplay_name: Jo\r\nspecialty: Coach\r\n---\r\nIntro\r\n## Skills\r\n- SQL\r\n",
       "=Jo|Coach|Intro\r ## Skills\r - SQL"},
      {"---\ndisplay_name: Jo\nspecialty: Coach\n---\n# Jo\n\n[Bio to be filled in.]\n\n" + skills,
       "=Jo|Coach|Profil professionnel supervisé avec Velto."},
      {"\n---\ndisplay_name: Jo\nspecialty: Coach\n---\n" + skills, "my-profile.md is missing frontmatter"},
      {"\xEF\xBB\xBF---\ndisplay_name: Jo\nspecialty: Coach\n---\n" + skills, "my-profile.md is missing frontmatter"},
      {"---\ndisplay_name: Jo\nspecialty: Coach\n---", "my-profile.md is missing frontmatter"},
      {"---\n---\n" + skills, "my-profile.md is missing frontmatter"},
      {"---\n\n---\n" + skills, "my-profile.md is missing display_name"},
      {"---\ndisplay_name: '  '\nspecialty: Coach\n---\n" + skills, "my-profile.md is missing display_name"},
      {"---\ndisplay_name: Jo\n---\n" + skills, "my-profile.md is missing specialty"},
      {"---\ndisplay_name: Jo\nspecialty:\n---\n" + skills, "my-profile.md is missing specialty"},
      {"---\ndisplay_name: Jo\ndisplay_name: Al\n---\n" + skills,
       "my-profile.md frontmatter is invalid: duplicate field `display_name`"},
      {"---\n- a\n- b\n---\n" + skills, "my-profile.md frontmatter is invalid: invalid type: sequence, expected struct "
                                        "ProfileFrontmatter"},
      {"---\ndisplay_name: [a\n---\n" + skills, "my-profile.md frontmatter is invalid: "},
      {"---\ndisplay_name: Jo\nspecialty: Coach\n---\n## Domaines\n- Data\n",
       "Add at least one skill to my-profile.md before publishing."},
      {"bad \xff", "cannot read my-profile.md: "},
  };
  for (const auto& c : cases) {
    Vault v;
    v.note(c.note);
    if (c.want.front() != '=') {
      EXPECT_TRUE(failure(v.path()).starts_with(c.want)) << c.note << "\n" << failure(v.path());
      continue;
    }
    const auto p = prepare_profile_push(v.path());
    EXPECT_EQ("=" + p.args.display_name + "|" + p.args.role + "|" + p.args.progression_headline, c.want) << c.note;
    EXPECT_EQ(p.source, "my-profile.md");
    // The note has no field for a project label, so the default applies to every successful row.
    EXPECT_EQ(p.args.project_label, "Profil Velto");
    EXPECT_FALSE(p.args.proof);
  }
  // Has an envelope but neither source, so the failure concerns the note, the last place looked
  // at.
  Vault none;
  EXPECT_TRUE(failure(none.path()).starts_with("cannot read my-profile.md: ")) << failure(none.path());
}

TEST(ProfilePreparation, SkillsBulletsAndHeadings) {
  // Most bullets carry a letter so they can be traced in the result. Between "## Domaines" and "##
  // SKILLS" stand three near misses: "#Skills", "##Skills" and "### Skills", none of which opens a
  // section. The last line has no line break, to show that it is still read.
  const std::string body =
      "- **Before** any heading\n"
      "## Ce que je sais faire\n"
      "- **A** \u2014 em dash\n"
      "- **B** - hyphen\n"
      "- **C**: colon\n"
      "- **D** \u2013 en dash\n"
      "- **E**\n"
      "- **F unclosed\n"
      "- plain G\n"
      "- - doubled H\n"
      "- [Skills to be filled]\n"
      "- [ ] task\n"
      "-I no blank\n"
      "* star\n"
      "1. numbered\n"
      "   - indented J\n"
      "-  **K** two blanks\n"
      "- (à compléter après le premier scan ou à la main)\n"
      "### Sub\n"
      "- after a level-three L\n"
      "## Domaines\n"
      "- Data\n"
      "#Skills\n"
      "- no\n"
      "##Skills\n"
      "- no\n"
      "### Skills\n"
      "- no\n"
      "##   SKILLS  \r\n"
      "- M\r\n"
      "## Domaines\n"
      "## Compétences\n"
      "- N";
  // Packs each skill as name=summary; so that one comparison covers the order, the contents and
  // the bullets that were dropped.
  std::string got;
  for (const auto& s : extract_profile_competencies(body, "spec")) {
    got += s.name + "=" + s.summary + ";";
    EXPECT_EQ(s.domain_id, "spec");
  }
  // F, I, the placeholder, the task box, the star and the numbered item are absent. L is present
  // because a level-three heading does not end the section.
  EXPECT_EQ(got,
            "A=em dash;B=hyphen;C=: colon;D=\u2013 en dash;E=;plain G=;doubled H=;indented J=;"
            "**K** two blanks=;(à compléter après le premier scan ou à la main)=;after a level-three L=;M=;N=;");
  // The capital É is left as it is by the lowering, so the heading matches no entry and its bullet
  // is ignored.
  EXPECT_TRUE(extract_profile_competencies("## COMPÉTENCES\n- x\n", "s").empty());  // only ASCII letters lowered
}

TEST(ProfilePreparation, FirstParagraphAndDomainLabels) {
  // The heading, the bullet and the bracketed piece are skipped in turn; "  two\nlines  " is then
  // trimmed and joined, and "next" is not reached.
  EXPECT_EQ(first_profile_paragraph("\n# T\n\n- b\n\n[x]\n\n  two\nlines  \n\nnext"), "two lines");
  // Nothing usable gives an empty result, and prepare_profile_push is what supplies the default
  // headline.
  EXPECT_EQ(first_profile_paragraph("# T\n\n- b"), std::nullopt);
  EXPECT_EQ(first_profile_paragraph(""), std::nullopt);
  EXPECT_EQ(domain_label("hospitality-tourism"), "Hôtellerie, restauration, tourisme");
  // One capital letter is enough to miss the table, so the text comes back unchanged.
  EXPECT_EQ(domain_label("Legal-compliance"), "Legal-compliance");
  EXPECT_EQ(domain_label("free text"), "free text");
}

}  // namespace
}  // namespace velto::profile_push
