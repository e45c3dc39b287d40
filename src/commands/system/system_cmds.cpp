// Shell commands that need no window: build label, settings, locale, AI workspace sessions.
#include "commands/version.h"
#include "lib/dispatcher.h"
#include "locale/locale.h"
#include "settings/ai_workspace_sessions.h"
#include "settings/settings.h"

namespace velto::commands::system {
namespace {
using lib::CommandRegistrar;
using lib::Context;
using json::Json;

const CommandRegistrar get_build_number_cmd("get_build_number", [](Context& c) -> Json {
  // The label is derived from the version held in the app state, so the command takes no
  // arguments.
  return version::parse_build_label(c.app.version);
});

const CommandRegistrar get_settings_cmd("get_settings", [](Context&) -> Json {
  return settings::to_json(settings::get_settings());
});

const CommandRegistrar save_settings_cmd("save_settings", [](Context& c) -> Json {
  // The whole record is read before anything is saved, so a malformed one is refused and the
  // stored settings stay as they were.
  auto s = c.args.read_record("settings", settings::settings_from_json);
  settings::save_settings(std::move(s));
  return nullptr;
});

const CommandRegistrar detect_system_locale_cmd("detect_system_locale", [](Context&) -> Json {
  // Copied into a std::string so that the answer holds its own text.
  return std::string(locale::detect_app_locale());
});

const CommandRegistrar get_ai_workspace_sessions_cmd("get_ai_workspace_sessions", [](Context&) -> Json {
  return settings::get_ai_workspace_sessions();
});

const CommandRegistrar save_ai_workspace_sessions_cmd("save_ai_workspace_sessions", [](Context& c) -> Json {
  // The sessions are handed on as plain JSON, with no record reader as for the settings, so this
  // command itself doesn't check their shape.
  settings::save_ai_workspace_sessions(c.args.value("sessions"));
  return nullptr;
});

}  // namespace
}  // namespace velto::commands::system
