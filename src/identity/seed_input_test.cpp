#include "identity/seed_input.h"

#include <yaml.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace velto::identity::seeder {
namespace {

struct Scalar {
  std::string value;
  bool plain = false;
};

// Reads back the value of "k: <text>" with libyaml.
std::optional<Scalar> read_back(const std::string& doc) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(doc.data()), doc.size());
  std::optional<Scalar> result;
  int scalars = 0;
  for (;;) {
    yaml_event_t ev;
    if (!yaml_parser_parse(&parser, &ev)) break;
    const bool end = ev.type == YAML_STREAM_END_EVENT;
    if (ev.type == YAML_SCALAR_EVENT && ++scalars == 2)
      result = Scalar{std::string(reinterpret_cast<char*>(ev.data.scalar.value), ev.data.scalar.length),
                      ev.data.scalar.style == YAML_PLAIN_SCALAR_STYLE};
    yaml_event_delete(&ev);
    if (end) break;
  }
  const bool failed = parser.error != YAML_NO_ERROR;
  yaml_parser_delete(&parser);
  if (failed) return std::nullopt;
  return result;
}

TEST(YamlEscape, PlainTextStaysBareAndSpecialCharactersAreQuoted) {
  EXPECT_EQ(yaml_escape(""), "");
  EXPECT_EQ(yaml_escape("Jean Dupont"), "Jean Dupont");
  EXPECT_EQ(yaml_escape("Élodie Müller-Łukasz"), "Élodie Müller-Łukasz");
  EXPECT_EQ(yaml_escape("a: b"), "\"a: b\"");
  EXPECT_EQ(yaml_escape("C:\\dir"), "\"C:\\\\dir\"");
  EXPECT_EQ(yaml_escape("say \"hi\" #1"), "\"say \\\"hi\\\" #1\"");
  EXPECT_EQ(yaml_escape("two\nlines"), "\"two\\nlines\"");
}

TEST(YamlEscape, EveryValueReadsBackAsTheSameString) {
  // Values a plain scalar would turn into a list, a mapping, a boolean, a number, a
  // null, a date, an alias or a comment, and values with line breaks and controls.
  const std::string values[] = {
      "[Bob]", "{x}", "NO", "yes", "On", "true", "null", "~", "42", "-1.5e3", "0x1F", ".inf", "2024-05-01",
      "12:30", "- item", "? q", "&anchor", "*alias", "!tag", "|", ">", "%x", "@x", "`x", "x #y", " lead",
      "trail ", "tab\there", "cr\rlf\r\n", std::string("nul\0x", 5), "bell\x07", "it's", "a\u2028b", ",x",
      "https://example.com/a?b=c",
  };
  for (const auto& v : values) {
    const std::string escaped = yaml_escape(v);
    auto back = read_back("k: " + escaped + "\n");
    ASSERT_TRUE(back) << escaped;
    EXPECT_EQ(back->value, v) << escaped;
    EXPECT_FALSE(back->plain) << "a plain scalar could resolve to a non-string: " << escaped;
  }
  for (const std::string v : {"Jean Dupont", "Data scientist", "fr-FR", "_velto/assets/avatar.svg"}) {
    auto back = read_back("k: " + yaml_escape(v) + "\n");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value, v);
  }
}

TEST(YamlEscape, VeryLongValuesAreCheckedWithoutDeepRecursion) {
  // A long number and a long date-like value run the special-scalar check over the whole
  // text; neither may exhaust the stack.
  for (const std::string v : {std::string(300000, '1'), "2024-05-01T" + std::string(300000, 'x')}) {
    const std::string escaped = yaml_escape(v);
    EXPECT_EQ(escaped, "\"" + v + "\"");
  }
  const std::string word(300000, 'a');
  EXPECT_EQ(yaml_escape(word), word);
}

TEST(WriteAtomic, ReplacesWithoutLeavingTemporaryFiles) {
  testing::TempDir dir;
  const std::string target = dir / "profile.public.json";
  testing::write_file(dir / "profile.public.tmp", "leftover");
  ASSERT_FALSE(write_atomic(target, "one"));
  ASSERT_FALSE(write_atomic(target, "two"));
  EXPECT_EQ(testing::read_file(target), "two");
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);  // the target and the unrelated leftover only
  EXPECT_TRUE(write_atomic(dir / "missing/x.json", "x"));
}

TEST(CreateVaultFolder, LinksMayStayInsideButNeverLeadOut) {
  namespace sfs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const std::string& vault, const std::string& outside)> plant;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"plain folders", [](auto&, auto&) {}, false},
      {"_velto to a folder outside", [](auto& v, auto& o) { sfs::create_directory_symlink(o, v + "/_velto"); }, true},
      {"assets to a folder outside",
       [](auto& v, auto& o) {
         sfs::create_directory(v + "/_velto");
         sfs::create_directory_symlink(o, v + "/_velto/assets");
       },
       true},
      {"_velto to nowhere", [](auto& v, auto& o) { sfs::create_directory_symlink(o + "/gone", v + "/_velto"); }, true},
      {"_velto to the vault's parent", [](auto& v, auto&) { sfs::create_directory_symlink("..", v + "/_velto"); }, true},
      {"_velto to a folder inside",
       [](auto& v, auto&) {
         sfs::create_directory(v + "/kept");
         sfs::create_directory_symlink("kept", v + "/_velto");
       },
       false},
  };
  for (const auto& c : cases) {
    testing::TempDir vault, outside;
    c.plant(vault.path(), outside.path());
    auto ec = create_vault_folder(vault.path(), "_velto/assets");
    EXPECT_EQ(ec.has_value(), c.refused) << c.name;
    if (c.refused) EXPECT_EQ(*ec, std::make_error_code(std::errc::too_many_symbolic_link_levels)) << c.name;
    else EXPECT_TRUE(sfs::is_directory(vault / "_velto/assets")) << c.name;
    EXPECT_TRUE(sfs::is_empty(outside.path())) << c.name;
  }
}

}  // namespace
}  // namespace velto::identity::seeder
