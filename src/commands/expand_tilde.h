// Path arguments written with a leading "~" name the user's home folder.
#pragma once

#include "core/paths.h"

namespace velto::commands {
using paths::expand_tilde;
}  // namespace velto::commands
