// The language of every git child. Git's answers are read by their English words (an
// empty pull, a repository without commits, a signing failure, the push and connect
// failure classes), and git translates them into the user's language: so every git this
// application starts speaks English, whatever the desktop's language.
#pragma once

#include "core/process.h"

namespace velto::platform {

// Gives the child LC_ALL=C.UTF-8 (UTF-8 names and text, untranslated messages) and no
// LANGUAGE, which gettext would otherwise still follow under that locale.
void use_english_git(process::Spec& spec);

}  // namespace velto::platform
