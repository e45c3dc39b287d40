// The known vaults and the active vault: `vaults.json` in the application folder, read
// from disk at every use and written whole by the front-end's save.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::vault::vault_list {

// One known vault.
struct VaultEntry {
  std::string label;
  std::string path;  // as the front-end gave it (absolute, or starting with "~")
};

struct VaultList {
  std::vector<VaultEntry> vaults;
  std::optional<std::string> active_vault;
  std::vector<std::string> hidden_defaults;  // default vaults the user removed
};

// Strict reader: object or positional array; `vaults`, `label`, `path` required;
// unknown keys ignored. Throws json::DecodeError.
VaultList vault_list_from_json(const json::Json& v);
// All three keys, in order; `active_vault` null when none.
json::Json to_json(const VaultList& list);

// The file as stored, or the empty list when none exists. Throws CommandError
// ("Failed to read vault list: {}", "Failed to parse vault list: {}", ...).
VaultList load_vault_list();
// Writes the list pretty-printed to the preferred location, atomically. Throws CommandError.
void save_vault_list(const VaultList& list);

}  // namespace velto::vault::vault_list
