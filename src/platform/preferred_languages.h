// The user's preferred languages, most preferred first, as language tags ("fr-FR").
#pragma once

#include <string>
#include <vector>

namespace velto::platform {

// From LANGUAGE (a colon list), else LC_ALL, LC_MESSAGES, LANG; "C"/"POSIX" and empty
// values give no language. Encodings and modifiers are dropped ("fr_FR.UTF-8" -> "fr-FR").
std::vector<std::string> preferred_languages();

}  // namespace velto::platform
