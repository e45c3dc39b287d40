// The updater commands: the check on the release channel and the download-and-install
// with its progress channel.
#include "app_updater/updater.h"
#include "lib/dispatcher.h"

namespace velto::commands::updater {
namespace {
using json::Json;
using lib::CommandRegistrar;
using lib::Context;

const CommandRegistrar check_for_app_update_cmd("check_for_app_update", [](Context& c) -> Json {
  auto r = app_updater::check_for_app_update(app_updater::build_time_config(), c.app.version,
                                              c.args.opt_text("releaseChannel"));
  // An empty result is a successful answer of null, not an error, so the caller has to test for
  // it.
  return r ? app_updater::to_json(*r) : Json(nullptr);
});

const CommandRegistrar download_and_install_app_update_cmd("download_and_install_app_update", [](Context& c) -> Json {
  auto channel = c.args.channel("onEvent");
  // The callback borrows `channel` and `c`, so it may be used only while this command is still
  // running. Each progress message is forwarded to the channel the caller named in `onEvent`.
  app_updater::download_and_install_app_update(
      app_updater::build_time_config(), c.app.version, c.args.opt_text("releaseChannel"),
      c.args.text("expectedVersion"), [&](const Json& m) { c.app.events().send_channel(channel, m); });
  return nullptr;
});

}  // namespace
}  // namespace velto::commands::updater
