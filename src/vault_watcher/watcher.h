// The watcher of the open vault: every change below the folder reaches the front-end as
// one "vault-changed" event {vaultPath, paths}; when the kernel dropped events the paths
// list is empty, which the front-end takes as "reload everything".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "lib/app_state.h"
#include "platform/inotify_watcher.h"

namespace velto::vault_watcher {

// False for paths under ".git", "node_modules" or the rename journal folder, for
// ".DS_Store", editor lock, backup, swap and temporary files.
bool is_watchable_path(std::string_view path);

// {vaultPath, paths}
json::Json vault_changed_payload(std::string_view vault_path, const std::vector<std::string>& paths);

// What one notification of the event service sends: nothing, or one "vault-changed".
void handle_notification(lib::EventSink& sink, const std::string& vault_path, const platform::FsNotification& note);

// "Vault path is required", "Vault path is not a directory: {}", "Failed to create vault
// watcher: {}", "Failed to watch {}: {}". The same folder again keeps the running watcher.
void start(lib::AppState& app, const std::string& path);
void stop(lib::AppState& app);

}  // namespace velto::vault_watcher
