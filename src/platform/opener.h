// Opens a file with the desktop's default application for its type.
#pragma once

#include <string>

namespace velto::platform {

// Asks the desktop (GIO) to open the file; throws CommandError with its message.
void open_path_with_default_app(const std::string& path);

}  // namespace velto::platform
