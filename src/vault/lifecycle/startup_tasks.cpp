/*
 * Finds the default vault and brings it up to date at start-up, key migration first, then the
 * guidance files. A missing home or folder means there is nothing to do.
 */
#include "vault/lifecycle/startup_tasks.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/log.h"
#include "core/paths.h"
#include "vault/lifecycle/config_seed.h"
#include "vault/lifecycle/migration.h"

namespace velto::vault {

std::optional<std::string> startup_vault_folder() {
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  auto vault = paths::join(*home, "Velto");
  std::error_code ec;
  // The error_code form gives false instead of throwing when the folder cannot be checked.
  if (!std::filesystem::is_directory(vault, ec)) return std::nullopt;
  return vault;
}

void run_startup_tasks_for_vault(const std::string& vault) {
  constexpr std::string_view label = "Migrated is_a to type on startup";
  // A throw, such as for a vault that is gone, ends here as a warning so that the guidance steps
  // still run.
  try {
    auto n = migration::migrate_is_a_to_type(vault);
    if (n > 0) log::info("velto_lib", "{}: {} files", label, n);
  } catch (const std::exception& e) {
    log::warn("velto_lib", "{}: {}", label, e.what());
  }
  config_seed::migrate_agents_md(vault);
  config_seed::seed_config_files(vault);
}

void run_startup_vault_tasks() {
  if (auto vault = startup_vault_folder()) run_startup_tasks_for_vault(*vault);
}

}  // namespace velto::vault
