// The user's Documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs in the configuration
// folder when it names one, else the folder Documents in the home folder.
#pragma once

#include <optional>
#include <string>

namespace velto::platform {

// Nothing when the home folder is unknown.
std::optional<std::string> documents_dir();

}  // namespace velto::platform
