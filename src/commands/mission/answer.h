// What the mission panel's commands share: the vault check made first (the folder must
// exist; it is not compared with the active vault and `~` is not expanded), and the
// operation's mission-cycle error answered by its own text rather than the lane's
// "Task failed" wrapping.
#pragma once

#include <filesystem>
#include <string>

#include "core/error.h"
#include "lib/dispatcher.h"
#include "mission_cycle/error.h"

namespace velto::commands::mission {

inline void require_vault_folder(const std::string& vault) {
  std::error_code ec;
  if (!std::filesystem::is_directory(vault, ec)) fail("Vault path does not exist: {}", vault);
}

// Checks `vaultPath`, then answers `operation(vault, missionId)`.
template <class F>
json::Json answer(const lib::Args& args, F&& operation) {
  std::string vault = args.text("vaultPath");
  require_vault_folder(vault);
  try {
    return operation(vault, args.text("missionId"));
  } catch (const mission_cycle::CycleError& e) {
    throw CommandError(e.what());
  }
}

}  // namespace velto::commands::mission
