/*
 * Maps a language tag in two passes, first comparing the whole tag and then only its language
 * part, and answers "en" when neither matches.
 */
#include "locale/locale.h"

#include "core/text.h"
#include "platform/preferred_languages.h"

namespace velto::locale {
namespace {
std::string language_part(std::string_view s) {
  auto dash = s.find('-');
  return std::string(dash == std::string_view::npos ? s : s.substr(0, dash));
}
}  // namespace

std::string_view app_locale_for(const std::optional<std::string>& preferred) {
  if (!preferred) return "en";
  auto t = text::trim(*preferred);
  if (t.empty()) return "en";
  t = text::ascii_lower(text::replace_all(t, "_", "-"));
  for (auto code : APP_LOCALES)
    if (text::ascii_lower(code) == t) return code;
  // Table order decides between regions: "pt-AO" equals no entry, so its "pt" meets "pt-PT" before
  // "pt-BR".
  auto lang = language_part(t);
  for (auto code : APP_LOCALES)
    if (text::ascii_lower(language_part(code)) == lang) return code;
  return "en";
}

std::string_view detect_app_locale() {
  auto langs = platform::preferred_languages();
  return app_locale_for(langs.empty() ? std::nullopt : std::optional(langs.front()));
}

}  // namespace velto::locale
