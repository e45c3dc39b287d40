// Which framework ("plugin:<name>|<command>") commands a window may call, and which
// URLs the opener may hand to the system. The application's own commands are not
// checked here; the bridge only admits pages of the app's own origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto::platform {

// True for "plugin:<name>|<command>" names.
bool is_plugin_command(std::string_view cmd);

// Nothing when `window_label` may call `cmd`, else "Command {} not allowed by ACL".
std::optional<std::string> check_plugin_command(std::string_view cmd, std::string_view window_label);

// The window-label patterns of the one capability: "main", "ai-workspace", "note-*".
bool window_label_granted(std::string_view window_label);

// The opener's URL scope: "mailto:*", "tel:*", "http://*", "https://*".
bool opener_url_allowed(std::string_view url);

// Glob match where "*" stands for any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace velto::platform
