/*
 * Starts the work that runs beside the app's start-up: the default vault's tasks on a detached
 * thread, if the folder exists, and then the websocket bridge sync. A thread that cannot be
 * started is logged, and the bridge sync still follows.
 */
#include "shell/entry_points/startup_tasks.h"

#include <pthread.h>
#include <sys/stat.h>
#include <thread>

#include "core/log.h"
#include "core/paths.h"
#include "mcp/ws_bridge.h"
#include "vault/lifecycle/startup_tasks.h"

namespace velto::entry_points {
namespace {

bool start_named_thread(const char* name, std::function<void()> fn) {
  try {
    // The thread is detached and may outlive this call, so it owns fn; name is kept as a bare
    // pointer and must be a string literal or live as long.
    std::thread t([name, fn = std::move(fn)] {
      // Linux thread names hold 15 characters.
      std::string short_name = std::string(name).substr(0, 15);
      // A longer name would be refused, so "velto-startup-tasks" shows as "velto-startup-t".
      pthread_setname_np(pthread_self(), short_name.c_str());
      // An exception leaving a thread's function would end the process.
      try {
        fn();
      } catch (const std::exception& e) {
        log::warn("velto_lib", "{} failed: {}", name, e.what());
      }
    });
    t.detach();
    return true;
  } catch (const std::system_error& e) {
    log::warn("velto_lib", "Failed to start {}: {}", name, e.what());
    return false;
  }
}

}  // namespace

void run_startup_tasks_for_vault(const std::string& vault_path) {
  // The is_a-to-type migration, the guidance migration and the seeding, in that order.
  vault::run_startup_tasks_for_vault(vault_path);
}

void start_background_tasks(lib::AppState& app) {
  if (auto home = paths::home_dir()) {
    std::string vault = paths::join(*home, "Velto");
    struct stat st{};
    if (::stat(vault.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      start_named_thread("velto-startup-tasks", [vault] { run_startup_tasks_for_vault(vault); });
  }
  mcp::spawn_initial_ws_bridge_sync(app);
}

}  // namespace velto::entry_points
