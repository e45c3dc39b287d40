// Hands URLs and files to the system's default application (GIO), within the
// opener's rules: web, mail and telephone URLs only; never an executable file or a
// desktop launcher.
#pragma once

#include <functional>
#include <string>

namespace velto::platform {

// Throws CommandError when the URL is outside the opener's scope or cannot be opened.
void open_url(const std::string& url);
// Throws CommandError for executables, ".desktop" launchers and missing paths.
void check_path_openable(const std::string& path);
// check_path_openable, then the default application for the file.
void open_path_with_default_app(const std::string& path);
// Shows the item in the file manager (its folder, when no file manager answers).
void reveal_item_in_dir(const std::string& path);

// Replaces the launcher (tests record what would be opened); empty restores GIO.
using UriLauncher = std::function<void(const std::string& uri)>;
void set_uri_launcher(UriLauncher launcher);

}  // namespace velto::platform
