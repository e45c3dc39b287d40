// Shell commands that reach the desktop: the clipboard, the calling window, the menu
// and the crash-reporting guard. Without a desktop shell (velto-cli, tests) the
// clipboard and window commands answer that they are not available.
#include <mutex>

#include "lib/dispatcher.h"
#include "menu/menu.h"
#include "settings/settings.h"

namespace velto::commands::system {
namespace {
using json::Json;
using lib::CommandRegistrar;
using lib::Context;

lib::ShellServices& shell_or_fail(Context& c, const char* what) {
  if (!c.app.shell) throw CommandError(std::string(what) + " is not available in this process");
  return *c.app.shell;
}

const CommandRegistrar copy_text_to_clipboard_cmd("copy_text_to_clipboard", [](Context& c) -> Json {
  shell_or_fail(c, "The clipboard").clipboard_set_text(c.args.text("text"));
  return nullptr;
});

const CommandRegistrar read_text_from_clipboard_cmd("read_text_from_clipboard", [](Context& c) -> Json {
  return shell_or_fail(c, "The clipboard").clipboard_get_text();
});

const CommandRegistrar update_current_window_min_size_cmd("update_current_window_min_size", [](Context& c) -> Json {
  shell_or_fail(c, "Window control")
      .set_window_min_size(c.caller.window_label, c.args.number("minWidth"), c.args.number("minHeight"),
                           c.args.flag("growToFit"));
  return nullptr;
});

const CommandRegistrar perform_titlebar_double_click_cmd(
    "perform_current_window_titlebar_double_click", [](Context& c) -> Json {
      shell_or_fail(c, "Window control").titlebar_double_click(c.caller.window_label);
      return nullptr;
    });

const CommandRegistrar trigger_menu_command_cmd("trigger_menu_command", [](Context& c) -> Json {
  menu::emit_custom_menu_event(c.app.events(), c.args.text("id"), c.caller.window_label);
  return nullptr;
});

const CommandRegistrar update_menu_state_cmd("update_menu_state", [](Context& c) -> Json {
  auto update = c.args.read_record("state", menu::menu_state_update_from_json);
  if (!c.app.shell) return nullptr;  // no menu bar: nothing to change
  for (const auto& [ids, enabled] : menu::menu_state_changes(update)) c.app.shell->set_menu_items_enabled(ids, enabled);
  return nullptr;
});

// No crash reporter is started; the guard stays empty and the settings are read only
// so that a broken settings file behaves as it does at start-up.
std::mutex sentry_guard;

const CommandRegistrar reinit_telemetry_cmd("reinit_telemetry", [](Context&) -> Json {
  { std::lock_guard<std::mutex> l(sentry_guard); }
  try {
    (void)settings::get_settings();
  } catch (...) {
  }
  return nullptr;
});

}  // namespace
}  // namespace velto::commands::system
