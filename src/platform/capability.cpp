/*
 * Decides whether a framework command or an outgoing URL may go through, by comparing names with
 * lists fixed in the code. check_plugin_command needs two matches: the full command name in the
 * set, and the window's label against the granted patterns. Labels and URLs both go through
 * glob_match, while command names are compared exactly. Whatever is not listed is denied, and
 * comparisons are byte for byte, so case matters.
 */
#include "platform/capability.h"

#include <set>

#include <fmt/format.h>

#include "core/text.h"

namespace velto::platform {
namespace {

// Built on the first call and then only read. The transparent comparator lets a string_view be
// looked up without making a string.
const std::set<std::string, std::less<>>& allowed_commands() {
  static const std::set<std::string, std::less<>> allowed = [] {
    std::set<std::string, std::less<>> s;
    auto add = [&](std::string_view plugin, std::initializer_list<std::string_view> cmds) {
      // Gives the key in the form the caller sends: "window" and "close" become
      // "plugin:window|close".
      for (auto c : cmds) s.insert(fmt::format("plugin:{}|{}", plugin, c));
    };
    add("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version", "framework_version"});
    add("event", {"emit", "emit_to", "listen", "unlisten"});
    add("image", {"from_bytes", "from_path", "new", "rgba", "size"});
    add("menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                 "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                 "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                 "set_text", "text"});
    add("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
    add("resources", {"close"});
    add("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                 "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
    add("webview", {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position",
                    "webview_size"});
    add("window", {"available_monitors", "close", "create", "current_monitor", "cursor_position", "destroy",
                   "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                   "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
                   "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize",
                   "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "set_title",
                   "start_dragging", "start_resize_dragging", "theme", "title", "toggle_maximize"});
    add("deep-link", {"get_current"});
    add("dialog", {"ask", "confirm", "message", "open", "save"});
    add("global-shortcut", {"is_registered", "register", "unregister"});
    add("notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                         "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                         "register_action_types", "register_listener", "remove_active", "request_permission", "show"});
    add("opener", {"open_url", "reveal_item_in_dir"});
    add("process", {"exit", "restart"});
    add("updater", {"check", "download", "download_and_install", "install"});
    return s;
  }();
  return allowed;
}

}  // namespace

// Tests the shape only: "plugin:x|y" is true even though no such command is listed.
bool is_plugin_command(std::string_view cmd) {
  return text::starts_with(cmd, "plugin:") && cmd.find('|') != std::string_view::npos;
}

bool glob_match(std::string_view p, std::string_view t) {
  // Greedy match with one point of return: `star` is the last star met in the pattern, `mark` the
  // place in the text where its run ends. On a mismatch the run grows by one character and
  // matching resumes after the star. With "*b" on "aab", the run grows to "a", then "aa", and then
  // "b" matches. Earlier stars need no retry.
  std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ti;
    } else if (pi < p.size() && p[pi] == t[ti]) {
      ++pi;
      ++ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The text is used up, so the rest of the pattern may hold only stars: "note-*" matches "note-",
  // but "main" does not match "mai".
  return pi == p.size();
}

bool window_label_granted(std::string_view label) {
  for (auto pat : {"main", "ai-workspace", "note-*"})
    if (glob_match(pat, label)) return true;
  return false;
}

// An unlisted command and an ungranted window give the same message, so the caller can't tell
// which test failed.
std::optional<std::string> check_plugin_command(std::string_view cmd, std::string_view label) {
  if (allowed_commands().count(cmd) && window_label_granted(label)) return std::nullopt;
  return fmt::format("Command {} not allowed by ACL", cmd);
}

bool opener_url_allowed(std::string_view url) {
  for (auto pat : {"mailto:*", "tel:*", "http://*", "https://*"})
    if (glob_match(pat, url)) return true;
  return false;
}

}  // namespace velto::platform
