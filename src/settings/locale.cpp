// The UI-language normaliser of the settings store.
#include <array>
#include <utility>

#include "core/text.h"
#include "settings/settings.h"

namespace velto::settings {

// One row per accepted form (lower case, "-" separator) with the code it stands for.
extern const std::array<std::pair<std::string_view, std::string_view>, 53> UI_LANGUAGE_ALIASES;
// The row count is part of the type and is repeated in the declaration above, so adding a row
// means changing both. Spanish and Portuguese are listed only with a region: a bare "es" or "pt"
// has no row.
const std::array<std::pair<std::string_view, std::string_view>, 53> UI_LANGUAGE_ALIASES = {{
    {"en", "en"}, {"en-us", "en"}, {"en-gb", "en"}, {"en-ca", "en"}, {"en-au", "en"},
    {"it", "it-IT"}, {"it-it", "it-IT"},
    {"fr", "fr-FR"}, {"fr-fr", "fr-FR"},
    {"de", "de-DE"}, {"de-de", "de-DE"},
    {"ru", "ru-RU"}, {"ru-ru", "ru-RU"},
    {"es-es", "es-ES"},
    {"pt-br", "pt-BR"},
    {"pt-pt", "pt-PT"},
    {"es-419", "es-419"}, {"es-ar", "es-419"}, {"es-bo", "es-419"}, {"es-cl", "es-419"},
    {"es-co", "es-419"}, {"es-cr", "es-419"}, {"es-cu", "es-419"}, {"es-do", "es-419"},
    {"es-ec", "es-419"}, {"es-gt", "es-419"}, {"es-hn", "es-419"}, {"es-mx", "es-419"},
    {"es-ni", "es-419"}, {"es-pa", "es-419"}, {"es-pe", "es-419"}, {"es-pr", "es-419"},
    {"es-py", "es-419"}, {"es-sv", "es-419"}, {"es-us", "es-419"}, {"es-uy", "es-419"},
    {"es-ve", "es-419"},
    {"zh", "zh-CN"}, {"zh-cn", "zh-CN"}, {"zh-hans", "zh-CN"}, {"zh-sg", "zh-CN"},
    {"zh-tw", "zh-TW"}, {"zh-hant", "zh-TW"}, {"zh-hk", "zh-TW"}, {"zh-mo", "zh-TW"},
    {"ja", "ja-JP"}, {"ja-jp", "ja-JP"},
    {"ko", "ko-KR"}, {"ko-kr", "ko-KR"},
    {"vi", "vi"}, {"vi-vn", "vi"},
    {"pl", "pl-PL"}, {"pl-pl", "pl-PL"},
}};

// Trims, lower-cases and turns "_" into "-" before looking for an exact row: " ZH_Hant " becomes
// "zh-hant" and gives "zh-TW". A missing or blank value gives nothing.
std::optional<std::string> normalize_ui_language(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  auto t = text::trim(*v);
  if (t.empty()) return std::nullopt;
  t = text::ascii_lower(text::replace_all(t, "_", "-"));
  for (const auto& [form, code] : UI_LANGUAGE_ALIASES)
    if (form == t) return std::string(code);
  // There is no fallback from a region to its language: "fr-CA" has no row, so it gives nothing
  // and not "fr-FR".
  return std::nullopt;
}

}  // namespace velto::settings
