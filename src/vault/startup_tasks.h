// The vault work of the application's start-up thread, for the default vault folder ~/Velto
// only and only when it exists: the type-key migration, then the guidance migration and
// seeding. Never fails; meant to run on its own thread.
#pragma once

namespace velto::vault {

void run_startup_vault_tasks();

}  // namespace velto::vault
