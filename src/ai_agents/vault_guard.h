// The active-vault check of agent runs: a run may only work in the active vault.
#pragma once

#include <string>

namespace velto::ai_agents {

// The vault folder a run works in: the requested path after "~" expansion (or the
// active vault's path when the request gives a blank one), not made canonical. Throws
// CommandError with the guard's text ("No active vault selected", "Vault path must
// match the active vault", "Active vault is not available", ...).
std::string validated_agent_vault_path(const std::string& vault_path);

}  // namespace velto::ai_agents
