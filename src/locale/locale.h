// The system-locale detector: the application locale closest to the user's first
// preferred language.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velto::locale {

// The codes the detector can answer, in tie-breaking order.
inline constexpr std::array<std::string_view, 14> APP_LOCALES = {
    "en", "fr-FR", "es-ES", "de-DE", "it-IT", "pt-PT", "pt-BR",
    "pl-PL", "ru-RU", "vi", "ja-JP", "ko-KR", "zh-CN", "zh-TW"};

// Maps a language tag (or nothing) to one of APP_LOCALES; never fails.
std::string_view app_locale_for(const std::optional<std::string>& preferred);
// Asks the platform for the user's first preferred language and maps it.
std::string_view detect_app_locale();

}  // namespace velto::locale
