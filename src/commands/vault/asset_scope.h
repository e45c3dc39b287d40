// The folders the webview may load files from (its asset-protocol scope): a vault folder
// is added, recursively, before its notes' images and attachments are shown.
#pragma once

#include <string>

#include "lib/app_state.h"

namespace velto::commands::vault {

// Adds the folder's canonical path (and the path as given, when it differs) to the
// allowed roots; a repeated call changes nothing. Throws CommandError
// "Failed to resolve asset scope for {}: {}" or "Failed to lock asset scope state".
void sync_vault_asset_scope(lib::AppState& app, const std::string& folder);

// True when `path` (made canonical) lies inside one of the allowed roots.
bool asset_scope_allows(lib::AppState& app, const std::string& path);

}  // namespace velto::commands::vault
