/*
 * Checks how the settings record is read, cleaned and saved, mostly through real files under a
 * temporary home folder. The helpers write a given text to the settings path and run the full read
 * on it, returning either the record or the error message. The home object has to be created
 * before the settings calls in a test, since it decides which folder they use. Tests of the
 * normalising functions alone work in memory and need no home.
 */
#include "settings/settings.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/text.h"
#include "testing/temp_home.h"

namespace velto::settings {
namespace {
using json::Json;

// Spells the location out instead of using kAppFolder, so a change of folder name shows up as
// failing tests.
std::string settings_path(const testing::TempHome& h) { return h / ".config/com.velto.com/settings.json"; }

Settings read_text(const testing::TempHome& h, const std::string& text) {
  testing::write_file(settings_path(h), text);
  return get_settings();
}

// Returns an empty string when the read succeeds, which matches none of the expected prefixes and
// so fails the check. Only CommandError is caught: a raw decoding error escaping get_settings
// fails the test too.
std::string read_error(const testing::TempHome& h, const std::string& text) {
  try {
    read_text(h, text);
  } catch (const CommandError& e) {
    return e.what();
  }
  return "";
}

TEST(Settings, MissingFileGivesAllAbsentAndCreatesNothing) {
  testing::TempHome home;
  auto j = to_json(get_settings());
  // Pins the number of keys, so adding a field to the record means updating this count.
  EXPECT_EQ(j.size(), 25u);
  for (auto& [k, v] : j.items()) EXPECT_TRUE(v.is_null()) << k;
  // A read must not leave even the folder behind; only a save creates it.
  EXPECT_FALSE(std::filesystem::exists(home / ".config"));
}

TEST(Settings, NormalisesEveryField) {
  testing::TempHome home;
  // Mixes stray blanks, odd letter case, zeros, an unknown key and both the object and array forms
  // of a record, so one read covers many rules.
  auto s = read_text(home, R"({
    "theme_mode": " Dark ", "note_width_mode": "WIDE", "release_channel": "Alpha",
    "default_ai_agent": " Claude_Code ", "ui_language": " FR_fr ",
    "autogit_idle_threshold_seconds": 0, "auto_pull_interval_minutes": 0,
    "expert_display_name": "   ", "anonymous_id": " id ", "gitEnabled": true,
    "ai_workspace_conversations": [
      {"id": " a ", "title": " T ", "target_id": " "},
      {"id": "b", "title": "   "},
      [true, "c", "x", "C"]
    ],
    "ai_model_providers": [{"id": " OpenAI ", "name": "n", "kind": "open_ai",
      "api_key_storage": "env", "api_key_env_var": " ",
      "models": [{"id": " gpt-4.1-mini ", "display_name": " ", "capabilities": [true,false,false,false,false]},
                 {"id": "  ", "capabilities": [true,false,false,false,false]}]}]
  })");
  EXPECT_EQ(s.theme_mode, "dark");
  EXPECT_EQ(s.note_width_mode, "wide");
  EXPECT_EQ(s.release_channel, "alpha");
  EXPECT_EQ(s.default_ai_agent, "claude_code");
  EXPECT_EQ(s.ui_language, "fr-FR");
  EXPECT_FALSE(s.autogit_idle_threshold_seconds);
  // The same 0 that clears the autogit threshold above is a kept value for this field.
  EXPECT_EQ(s.auto_pull_interval_minutes, 0u);
  EXPECT_FALSE(s.expert_display_name);
  EXPECT_EQ(s.anonymous_id, "id");
  EXPECT_FALSE(s.git_enabled);  // camelCase key is unknown and skipped
  // Three conversations went in; "b" is dropped because its title is blank.
  ASSERT_EQ(s.ai_workspace_conversations->size(), 2u);
  const auto& a = (*s.ai_workspace_conversations)[0];
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.title, "T");
  EXPECT_FALSE(a.target_id);
  // The flag was absent in the text and is filled in as false.
  EXPECT_EQ(a.archived, false);
  // This is the entry given in array form, where the first element is the archived flag.
  EXPECT_EQ((*s.ai_workspace_conversations)[1].archived, true);
  ASSERT_EQ(s.ai_model_providers->size(), 1u);
  const auto& p = (*s.ai_model_providers)[0];
  EXPECT_EQ(p.id, "openai");
  // The text asked for env storage but named only a blank variable, so the storage falls back to
  // None.
  EXPECT_EQ(p.api_key_storage, ai_models::AiModelApiKeyStorage::None);
  EXPECT_FALSE(p.api_key_env_var);
  // The second model has a blank id and is dropped, while its provider stays because one model is
  // left.
  ASSERT_EQ(p.models.size(), 1u);
  EXPECT_EQ(p.models[0].id, "gpt-4.1-mini");
  EXPECT_FALSE(p.models[0].display_name);
}

TEST(Settings, WordsOutsideTheAllowedSetsBecomeAbsent) {
  struct Case {
    std::optional<std::string> (*fn)(const std::optional<std::string>&);
    const char* in;
  };
  // Each word looks plausible for its field but is not in the allowed set.
  const Case cases[] = {{normalize_release_channel, "stable"}, {normalize_default_ai_agent, "claude"},
                        {normalize_theme_mode, "system"},      {normalize_note_width_mode, "narrow"}};
  for (const auto& c : cases) EXPECT_FALSE(c.fn(std::string(c.in))) << c.in;
  EXPECT_FALSE(text::normalize_optional_string(std::string(" \t")));
}

TEST(Settings, ProvidersThatEndUpEmptyAreDropped) {
  Settings s;
  ai_models::AiModelProvider blank_name{.id = "x", .name = " ", .models = {{.id = "m"}}};
  ai_models::AiModelProvider no_models{.id = "y", .name = "Y", .models = {{.id = " "}}};
  // The two providers fail for different reasons: one has a blank name, the other has no model
  // left once its blank one is dropped. Both lists should end as absent, not empty.
  s.ai_model_providers = std::vector{blank_name, no_models};
  s.ai_workspace_conversations = std::vector<AiWorkspaceConversationSetting>{{.id = "a", .title = " "}};
  auto n = normalize_settings(s);
  EXPECT_FALSE(n.ai_model_providers);
  EXPECT_FALSE(n.ai_workspace_conversations);
  // Env storage stays only with a variable; an absent storage with a variable becomes env.
  auto p = ai_models::normalize_ai_model_provider(
      {.id = "p", .name = "P", .api_key_env_var = "OPENAI_API_KEY", .models = {{.id = "m"}}});
  EXPECT_EQ(p->api_key_storage, ai_models::AiModelApiKeyStorage::Env);
  p = ai_models::normalize_ai_model_provider({.id = "p", .name = "P", .api_key_storage = ai_models::AiModelApiKeyStorage::None,
                                              .api_key_env_var = "OPENAI_API_KEY", .models = {{.id = "m"}}});
  // An explicit None is kept even though a variable is named, and the variable is kept with it.
  EXPECT_EQ(p->api_key_storage, ai_models::AiModelApiKeyStorage::None);
  EXPECT_EQ(p->api_key_env_var, "OPENAI_API_KEY");
}

TEST(Settings, ReadFailures) {
  testing::TempHome home;
  struct Case {
    const char* text;
    const char* prefix;
  };
  // Only the start of each message is compared, leaving the parser's own wording free where the
  // prefix stops early. 4294967296 is one more than a 32-bit unsigned field can hold. The last
  // text contains the byte 0xff, which cannot occur in UTF-8, so it must fail as a read and not as
  // a parse.
  const Case cases[] = {
      {"", "Failed to parse settings: "},
      {"  \n", "Failed to parse settings: "},
      {R"({"git_enabled": "true"})", "Failed to parse settings: "},
      {R"({"auto_pull_interval_minutes": -1})", "Failed to parse settings: "},
      {R"({"auto_pull_interval_minutes": 1.5})", "Failed to parse settings: "},
      {R"({"auto_pull_interval_minutes": 4294967296})", "Failed to parse settings: "},
      {R"({"theme_mode": "dark", "theme_mode": "light"})", "Failed to parse settings: duplicate field `theme_mode`"},
      {R"({} x)", "Failed to parse settings: "},
      {R"([null, null])", "Failed to parse settings: invalid length 2, expected struct Settings with 25 elements"},
      {R"("x")", "Failed to parse settings: "},
      {R"({"ai_workspace_conversations": [{"id": "a"}]})", "Failed to parse settings: missing field `title`"},
      {R"({"ai_model_providers": [{"id":"a","name":"b","kind":"OpenAI","models":[]}]})",
       "Failed to parse settings: unknown variant `OpenAI`"},
      {"{\"anonymous_id\": \"\xff\"}", "Failed to read settings: "},
  };
  for (const auto& c : cases) {
    auto err = read_error(home, c.text);
    EXPECT_EQ(err.rfind(c.prefix, 0), 0u) << c.text << " -> " << err;
  }
  // Blank lines after the record are accepted, in contrast to the stray "x" after it in the table.
  EXPECT_NO_THROW(read_text(home, "{}\n\n"));
  std::filesystem::remove(settings_path(home));
  // A directory in the file's place passes the existence check but cannot be read, which reaches
  // the read error branch.
  std::filesystem::create_directories(settings_path(home));
  try {
    get_settings();
    // Reached only if no exception was thrown, which would otherwise let the test pass.
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Failed to read settings: ", 0), 0u) << e.what();
  }
}

TEST(Settings, SaveWritesNormalisedPrettyFileWithAllKeys) {
  testing::TempHome home;
  Settings s;
  s.theme_mode = " Dark ";
  s.git_enabled = true;
  save_settings(s);
  auto bytes = testing::read_file(settings_path(home));
  ASSERT_FALSE(bytes.empty());
  // The file ends at the closing brace, without a final newline.
  EXPECT_EQ(bytes.back(), '}');
  // Fixes the two-space indent, the key order and the writing of absent values as null.
  EXPECT_EQ(bytes.rfind("{\n  \"auto_pull_interval_minutes\": null,\n  \"git_enabled\": true,", 0), 0u);
  EXPECT_EQ(json::parse(bytes).size(), 25u);
  // Compared as JSON because Settings defines no equality of its own. The saved record reads back
  // as the normalised form of what was passed in.
  EXPECT_EQ(to_json(get_settings()), to_json(normalize_settings(s)));
  // A save replaces the whole record: earlier keys are not kept.
  save_settings(Settings{});
  EXPECT_FALSE(get_settings().git_enabled);
}

TEST(Settings, ArrayFormOfTheRecord) {
  Json arr = Json::array();
  for (int i = 0; i < 25; ++i) arr.push_back(nullptr);
  // Counting from zero, theme_mode is number 11 in the reader's key list; the nulls around it read
  // as absent.
  arr[11] = "light";
  EXPECT_EQ(settings_from_json(arr).theme_mode, "light");
}

TEST(UiLanguage, AliasTable) {
  // Letter case, surrounding blanks and underscore against hyphen make no difference. Some
  // regional forms fold into a shared code, as "es-MX" does into "es-419".
  const std::pair<const char*, const char*> kept[] = {
      {" FR_fr ", "fr-FR"}, {"EN-us", "en"}, {"es-MX", "es-419"}, {"zh-Hant", "zh-TW"},
      {"ZH_SG", "zh-CN"},  {"pl-PL", "pl-PL"}, {"vi-VN", "vi"}};
  for (auto [in, out] : kept) EXPECT_EQ(normalize_ui_language(std::string(in)), out) << in;
  // Bare "es" and "pt" are refused even though a regional form such as "es-MX" is accepted.
  for (const char* in : {"es", "pt", "zh-hant-tw", "system", "", "   "})
    EXPECT_FALSE(normalize_ui_language(std::string(in))) << in;
}

}  // namespace
}  // namespace velto::settings

namespace velto::settings {
namespace {

TEST(Settings, FileIsWrittenForTheUserAlone) {
  testing::TempHome home;
  save_settings({});
  auto path = home / ".config/com.velto.com/settings.json";
  // The mask leaves just the nine read, write and execute bits, so the comparison is with exactly
  // 0600.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // An older file readable by others is narrowed on the next write.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  // Now the file exists with mode 0644, so this save goes through the narrowing step that the
  // first one skipped.
  save_settings({});
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace velto::settings
