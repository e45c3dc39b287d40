// The work the set-up hook starts in the background: the default vault's start-up
// tasks and the websocket bridge.
#pragma once

#include <string>

#include "lib/app_state.h"

namespace velto::entry_points {

// Migrates and seeds one vault at start-up; each step is logged, none stops the next.
void run_startup_tasks_for_vault(const std::string& vault_path);

// Set-up steps 12 and 13: the "velto-startup-tasks" thread when ~/Velto is a folder,
// and the "velto-ws-bridge-startup" thread (src/mcp/ws_bridge.h). Neither is joined.
void start_background_tasks(lib::AppState& app);

}  // namespace velto::entry_points
