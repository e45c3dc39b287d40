// The vault work of the application's start-up thread: the type-key migration, then the
// guidance migration and seeding. Only the default vault folder ~/Velto gets it.
#pragma once

#include <optional>
#include <string>

namespace velto::vault {

// ~/Velto when the home folder is known and it is a folder (a link to one counts).
std::optional<std::string> startup_vault_folder();
// The three steps on one vault, each run whatever the previous gave. Never fails.
void run_startup_tasks_for_vault(const std::string& vault);
// run_startup_tasks_for_vault on startup_vault_folder(), when there is one. Never fails;
// meant for the "velto-startup-tasks" thread.
void run_startup_vault_tasks();

}  // namespace velto::vault
