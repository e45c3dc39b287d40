// The websocket-bridge child: one `node ws-bridge.js` for the active vault, started,
// replaced and stopped under the `WsBridgeChild` lock, and killed when the app exits.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/process.h"
#include "lib/app_state.h"

namespace velto::mcp {

inline constexpr const char* kWsPort = "9710";
inline constexpr const char* kWsUiPort = "9711";

struct SpawnedBridge {
  std::unique_ptr<process::Child> child;  // null on failure
  std::string error;
};

// Starts the bridge for a canonical vault folder with VAULT_PATH, WS_PORT and WS_UI_PORT;
// it cannot outlive this process and its output is discarded.
SpawnedBridge spawn_ws_bridge(const std::string& canonical_vault);

// The active vault recorded in vaults.json (trimmed; nothing when none), or the
// loader's message in `error`.
std::optional<std::string> load_active_vault(std::string& error);

// Kills (SIGKILL) and reaps the bridge in the slot, which the caller has locked; the slot
// is empty afterwards. Nothing happens when it is already empty.
void stop_ws_bridge_child(lib::WsBridgeChild& slot);
// Locks `app.ws_bridge` and stops its child: what the shell calls when the loop exits.
// Waits at most `kExitWait` for a sync under way.
inline constexpr std::chrono::milliseconds kExitWait = lib::kBridgeLockWait;
void stop_ws_bridge_child(lib::AppState& app);

struct BridgeSyncResult {
  bool ok = false;
  std::string text;  // "started" / "stopped", or the error message
};

// Starts, replaces or stops the bridge for an optional vault path, holding the lock for
// the whole run; the old bridge is always killed and reaped first.
BridgeSyncResult sync_ws_bridge_for_vault(lib::AppState& app, const std::optional<std::string>& vault_path);
// Syncs the bridge for the active vault of vaults.json; everything is logged.
void sync_ws_bridge_for_selected_vault(lib::AppState& app);
// Runs `sync_ws_bridge_for_selected_vault` on the detached thread "velto-ws-bridge-startup".
void spawn_initial_ws_bridge_sync(lib::AppState& app);
// The process id of the bridge running in the slot, if any (tests look at it).
std::optional<int> running_bridge_pid(lib::AppState& app);

}  // namespace velto::mcp
