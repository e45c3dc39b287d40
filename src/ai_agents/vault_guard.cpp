/*
 * Lets VaultBoundary check the requested folder against the active vault and returns its root as
 * text.
 */
#include "ai_agents/vault_guard.h"

#include "vault/edit/boundary.h"
#include "core/text.h"

namespace velto::ai_agents {

std::string validated_agent_vault_path(const std::string& vault_path) {
  auto boundary = vault::VaultBoundary::from_request(vault_path);
  return text::utf8_lossy(boundary.root);
}

}  // namespace velto::ai_agents
