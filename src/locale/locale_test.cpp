/*
 * Checks the tag mapping with a table, then follows the path from environment variables through
 * the platform's language list to the detected locale. The second test changes the environment of
 * the whole process, so it saves four variables first and puts them back at the end.
 */
#include "locale/locale.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/preferred_languages.h"

namespace velto::locale {
namespace {

TEST(Locale, MapsTagsToAppLocales) {
  // "zh-Hant-TW" equals no entry as a whole, so its "zh" takes the first Chinese entry, "zh-CN";
  // "nb-NO" matches in neither pass and falls back to "en".
  const std::pair<const char*, const char*> cases[] = {
      {"fr-FR", "fr-FR"}, {"fr-CA", "fr-FR"}, {"en-US", "en"},      {"en_GB", "en"},
      {"pt-BR", "pt-BR"}, {"pt-AO", "pt-PT"}, {"es-MX", "es-ES"},   {"zh-Hant-TW", "zh-CN"},
      {"zh-TW", "zh-TW"}, {"VI", "vi"},       {"pl", "pl-PL"},      {"nb-NO", "en"},
      {"  ", "en"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(app_locale_for(std::string(in)), out) << in;
  EXPECT_EQ(app_locale_for(std::nullopt), "en");
}

TEST(Locale, PreferredLanguagesFromTheEnvironment) {
  // The value is copied because a later setenv or unsetenv may invalidate the pointer getenv
  // returned.
  auto keep = [](const char* k) { const char* v = std::getenv(k); return v ? std::optional<std::string>(v) : std::nullopt; };
  auto lang = keep("LANGUAGE"), all = keep("LC_ALL"), msg = keep("LC_MESSAGES"), l = keep("LANG");
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::setenv("LANG", "fr_CA.UTF-8", 1);
  EXPECT_EQ(platform::preferred_languages(), std::vector<std::string>{"fr-CA"});
  EXPECT_EQ(detect_app_locale(), "fr-FR");
  ::setenv("LANGUAGE", "pt_BR:en", 1);
  // LANG still says fr_CA here, so the result shows that LANGUAGE wins and that its
  // colon-separated order is kept.
  EXPECT_EQ(platform::preferred_languages(), (std::vector<std::string>{"pt-BR", "en"}));
  ::unsetenv("LANGUAGE");
  ::setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(detect_app_locale(), "en");
  for (auto [k, v] : {std::pair{"LANGUAGE", lang}, {"LC_ALL", all}, {"LC_MESSAGES", msg}, {"LANG", l}}) {
    if (v) ::setenv(k, v->c_str(), 1); else ::unsetenv(k);
  }
}

}  // namespace
}  // namespace velto::locale
