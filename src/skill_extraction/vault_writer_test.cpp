/*
 * Checks the text helpers one by one, then whole runs of the vault writer on temporary vaults. A
 * fixed answer, parsed and validated as the writer expects, feeds most runs, and a fixed time
 * keeps the dates stable. Results are compared as snapshots, as golden files or through git
 * status, so unwanted writes show up as well as missing ones. The later tests plant links and
 * hostile or overlong names to see that notes stay inside the vault.
 */
#include "skill_extraction/vault_writer.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "core/yaml.h"
#include "skill_extraction/answer.h"
#include "testing/errors.h"
#include "testing/git_vault.h"
#include "testing/temp_home.h"

namespace velto::skill_extraction {
namespace {

namespace stdfs = std::filesystem;

// Points into the source tree, so updated golden files land beside the fixtures they replace.
const std::string kFixtures = std::string(VELTO_SOURCE_DIR) + "/tests/fixtures/skill-extraction/";
// 2026-06-03T10:00:00Z
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1780480800));

LlmResponse fixture_answer() {
  // Parsing and validation both run, as write_skills_to_vault takes an answer that has already
  // been checked. What validation prints to stderr is captured and dropped; the capture has to be
  // ended before another can start.
  auto r = parse_extraction_response(testing::read_file(kFixtures + "answer.txt"));
  ::testing::internal::CaptureStderr();
  validate_against_taxonomy(r);
  ::testing::internal::GetCapturedStderr();
  return r;
}

// Every file below `root` (links as links) with its bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
  // The map sorts by path, so the file list can be compared with a fixed one whatever order the
  // folders are read in. Folders have no entry of their own.
  std::map<std::string, std::string> out;
  for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
    auto rel = stdfs::relative(it->path(), root).string();
    // The prefix also matches names such as .gitignore, but at the root alone, since the path is
    // relative to it.
    if (rel.rfind(".git", 0) == 0) {
      it.disable_recursion_pending();
      continue;
    }
    // Links are tested first because is_regular_file follows them and would record the target's
    // bytes instead.
    if (it->is_symlink()) out[rel] = "-> " + stdfs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) out[rel] = testing::read_file(it->path().string());
  }
  return out;
}

TEST(VaultNotes, Helpers) {
  struct Case {
    std::string_view in, out;
  } escapes[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a: b", "\"a: b\""},
      {"#D9730D", "\"#D9730D\""},
      {"- item", "\"- item\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\new", "\"C:\\\\new\""},
      {"true", "\"true\""},
      {"42", "\"42\""},
      {"[x]", "\"[x]\""},
      {"two\nlines", "\"two\\nlines\""},
  };
  for (const auto& c : escapes) {
    EXPECT_EQ(yaml_escape(c.in), c.out) << c.in;
    // An empty value is written as nothing, which YAML reads back as null and not as an empty
    // text.
    if (c.in.empty()) continue;
    // Whatever is written reads back as the same text.
    auto doc = yaml::parse("k: " + yaml_escape(c.in) + "\n");
    ASSERT_TRUE(doc) << c.in;
    EXPECT_EQ((*doc)["k"], std::string(c.in)) << c.in;
  }

  // The name with a NUL inside is given its length, 8, because a plain literal would end at the
  // NUL. Dots survive ("..") and are harmless as a path step once ".md" is added.
  struct Name {
    std::string in, out;
  } names[] = {
      {"Audit: contrats/baux", "Audit- contrats-baux"}, {"", "Skill"},         {" \t ", "Skill"},
      {std::string("cut\0here", 8), "cut-here"},        {"two\nlines", "two-lines"}, {"a\\b*c?d\"e<f>g|h", "a-b-c-d-e-f-g-h"},
      {"  .. ", ".."},                                   {"del\x7f", "del-"},
  };
  for (const auto& n : names) EXPECT_EQ(sanitize_filename(n.in), n.out);

  std::string out;
  push_yaml_list(out, "empty", {});
  push_section(out, "Vide", {});
  EXPECT_EQ(out, "");
  // An empty item keeps its line in the list, and the section leaves the spaces around its item
  // alone.
  push_yaml_list(out, "k", {"a", "", "[[Tech]]"});
  push_section(out, "H", {" as is: yes "});
  EXPECT_EQ(out, "k:\n  - a\n  - \n  - \"[[Tech]]\"\n## H\n\n-  as is: yes \n\n");
}

TEST(VaultNotes, FixtureAnswerMatchesTheGoldenNotes) {
  testing::TempDir vault;
  const auto answer = fixture_answer();
  write_skills_to_vault(vault.path(), answer, kNow);
  const auto first = snapshot(vault.path());
  std::vector<std::string> files;
  for (const auto& [rel, bytes] : first) files.push_back(rel);
  EXPECT_EQ(files, (std::vector<std::string>{"Law.md", "Profile.md", "Services/Rédaction de baux.md",
                                             "Skills/Audit- contrats-baux.md", "Skills/Tableaux de suivi des loyers.md",
                                             "Tech.md"}));

  // A second run writes the extracted profile beside the user's own and changes nothing else.
  write_skills_to_vault(vault.path(), answer, kNow + std::chrono::hours(48));
  // The second run is dated two days later, so a skill note written again would show up through
  // its lastExtractedAt.
  auto second = snapshot(vault.path());
  // The profile carries no date, so both runs produce the same bytes.
  EXPECT_EQ(second["Profile.extracted.md"], first.at("Profile.md"));
  second.erase("Profile.extracted.md");
  EXPECT_EQ(second, first);

  for (std::string rel : {"Law.md", "Tech.md", "Skills/Audit- contrats-baux.md", "Profile.extracted.md"}) {
    const auto golden = kFixtures + "golden/" + rel;
    const auto got = testing::read_file(vault / rel);
    // With the variable set, the golden file is overwritten before it is read, so the comparison
    // below passes whatever the writer produced.
    if (std::getenv("VELTO_UPDATE_GOLDEN")) testing::write_file(golden, got);
    EXPECT_EQ(got, testing::read_file(golden)) << rel;
  }
  // The frontmatter reads back as written.
  auto note = testing::read_file(vault / "Profile.md");
  // Skips the opening "---\n" (4 bytes). If the closing mark is found at p, the length p - 3 keeps
  // the line break at p, so the last key's line is complete.
  auto fm = yaml::parse(note.substr(4, note.find("\n---\n", 4) - 3));
  ASSERT_TRUE(fm);
  // Written bare, this strength would come back as a boolean; the quotes keep it text.
  EXPECT_EQ((*fm)["strengths"][1], "true");
  EXPECT_EQ((*fm)["watchouts"][0], "C:\\new dossier");
}

TEST(VaultNotes, PlantedLinksInAClonedVaultReceiveNothing) {
  testing::GitVault origin;
  const auto outside = origin.home() + "/outside";
  stdfs::create_directories(outside);
  testing::write_file(outside + "/profile.md", "mine\n");
  // Names the answer will ask for, planted as links: dangling ones, and one to a file.
  stdfs::create_symlink(outside + "/law.md", origin / "Law.md");
  stdfs::create_directories(origin / "Skills");
  stdfs::create_symlink(outside + "/audit.md", origin / "Skills/Audit- contrats-baux.md");
  // With a profile of the user's own in place, the writer must turn to Profile.extracted.md, where
  // the next link is planted.
  origin.write("Profile.md", "# My profile\n");
  origin.git({"add", "-A"});
  origin.git({"commit", "-q", "-m", "links"});
  const auto clone = origin.home() + "/clone";
  testing::GitVault::git_in(origin.home(), {"clone", "-q", origin.path(), clone});
  // Added after the clone, so git does not track it. Unlike the links above, it points to a file
  // that exists and could be overwritten.
  stdfs::create_symlink(outside + "/profile.md", clone + "/Profile.extracted.md");

  write_skills_to_vault(clone, fixture_answer(), kNow);
  EXPECT_FALSE(stdfs::exists(outside + "/law.md"));
  EXPECT_FALSE(stdfs::exists(outside + "/audit.md"));
  EXPECT_EQ(testing::read_file(outside + "/profile.md"), "mine\n");
  EXPECT_EQ(stdfs::read_symlink(clone + "/Law.md"), outside + "/law.md");
  // The link itself was replaced by a regular file, which is why the target still reads "mine".
  EXPECT_FALSE(stdfs::is_symlink(clone + "/Profile.extracted.md"));
  // Untracked files alone are listed, so the tracked links and Profile.md are unchanged. With -z
  // git ends names with a NUL and does not quote "é"; the NULs are why the expected text needs its
  // length, 24 + 34 + 42 + 11 = 111 bytes.
  EXPECT_EQ(testing::GitVault::git_in(clone, {"status", "--porcelain", "-z", "--untracked-files=all"}),
            std::string("?? Profile.extracted.md\0"
                        "?? Services/Rédaction de baux.md\0"
                        "?? Skills/Tableaux de suivi des loyers.md\0"
                        "?? Tech.md\0",
                        111));
}

TEST(VaultNotes, FoldersLeadingOutOfTheVaultAreRefused) {
  testing::TempDir root;
  const auto vault = root / "vault", outside = root / "outside";
  stdfs::create_directories(vault);
  stdfs::create_directories(outside);
  // The link resolves to a real folder, so creating Skills succeeds and the escape check has to
  // refuse it.
  stdfs::create_directory_symlink(outside, vault + "/Skills");
  auto answer = fixture_answer();
  EXPECT_EQ(testing::error_of([&] { write_skills_to_vault(vault, answer, kNow); }),
            "Failed to create Skills folder: target path escapes the vault");
  EXPECT_TRUE(stdfs::is_empty(outside));

  // Removes the link, not the folder behind it. The writer can now make a real Skills folder and
  // gets as far as Services.
  stdfs::remove(vault + "/Skills");
  stdfs::create_directory_symlink(outside, vault + "/Services");
  EXPECT_EQ(testing::error_of([&] { write_skills_to_vault(vault, answer, kNow); }),
            "Failed to create Services folder: target path escapes the vault");
  EXPECT_TRUE(stdfs::is_empty(outside));
}

TEST(VaultNotes, UnsafeSkillNamesGiveOneSafeFile) {
  testing::TempDir vault;
  LlmResponse r;
  ExtractedSkill s;
  // The length, 19, takes in the NUL and what follows it. Slashes, NUL and line break each become
  // "-", so the climbing path turns into one plain name.
  s.name = std::string("../../evil\0.md\nname", 19);
  s.domain_id = "legal-compliance";
  r.skills = {s};
  write_skills_to_vault(vault.path(), r, kNow);
  std::vector<std::string> skills;
  for (const auto& e : stdfs::directory_iterator(vault / "Skills")) skills.push_back(e.path().filename().string());
  EXPECT_EQ(skills, std::vector<std::string>{"..-..-evil-.md-name.md"});
}

// Names past what a file system takes: the file name is cut (before a whole character),
// the note keeps the whole name, and a second name cut to the same file is treated as a
// file that already exists instead of failing the run part-way.
TEST(VaultNotes, LongNamesAreCutToOneFileName) {
  testing::TempDir vault;
  // "é" takes bytes 199 and 200 counted from 0, so a cut at 200 bytes would split it; the name
  // falls back to 199 bytes.
  const std::string stem = std::string(199, 'a') + "é";  // the cut falls inside "é"
  LlmResponse r;
  ExtractedSkill first;
  first.name = stem + " first";
  first.domain_id = "legal-compliance";
  first.supporting_services = {std::string(300, 's')};
  // The copy keeps the same 300-byte service, so the service note is also asked for twice.
  ExtractedSkill second = first;
  second.name = stem + " second";
  r.skills = {first, second};
  write_skills_to_vault(vault.path(), r, kNow);

  std::vector<std::string> names;
  for (const auto& dir : {"Skills", "Services"})
    for (const auto& e : stdfs::directory_iterator(vault / dir)) names.push_back(e.path().filename().string());
  // One file per folder, so the order in which entries are listed does not matter. The service
  // name is plain ASCII and keeps the full 200 bytes.
  EXPECT_EQ(names, (std::vector<std::string>{std::string(199, 'a') + ".md", std::string(200, 's') + ".md"}));
  const auto note = testing::read_file(vault / ("Skills/" + std::string(199, 'a') + ".md"));
  // The first skill's heading is still there: the second did not overwrite the note.
  EXPECT_NE(note.find("\n# " + first.name + "\n"), std::string::npos);
  EXPECT_EQ(testing::read_file(vault / ("Services/" + std::string(200, 's') + ".md")), "# " + std::string(300, 's') + "\n");
  // The profile is written last, so its presence shows the run reached its end.
  EXPECT_TRUE(stdfs::exists(vault / "Profile.md"));
}

}  // namespace
}  // namespace velto::skill_extraction
