/*
 * Turns a front-end request into a driver call and gathers the drivers' availability, relying on
 * the driver registry for both.
 */
#include "ai_agents/dispatch.h"

#include <chrono>

#include "ai_agents/driver.h"
#include "ai_agents/vault_guard.h"
#include "core/error.h"

namespace velto::ai_agents {

std::string run_ai_agent_stream(const AiAgentStreamRequest& request, AiAgentEventSink on_event) {
  AgentStreamRequest req;
  // The vault check and the driver lookup both come before the context takes over the sink, so a
  // refused request throws without having sent an event.
  req.vault_path = validated_agent_vault_path(request.vault_path);
  req.message = request.message;
  req.system_prompt = request.system_prompt;
  // A request that names no permission mode runs in the restricted one.
  req.permission_mode = request.permission_mode.value_or(AiAgentPermissionMode::Safe);
  // The request reader admits registered ids only; a request built in code may not.
  const AgentDriver* driver = find_agent_driver(request.agent);
  if (!driver) fail("unknown variant `{}`", request.agent);
  AgentRunContext context(std::move(on_event), request.agent, std::chrono::steady_clock::now());
  return driver->run(req, context);
}

AiAgentsStatus get_ai_agents_status() {
  AiAgentsStatus s;
  for (const auto* d : agent_drivers()) s.agents.emplace_back(d->id, d->check());
  return s;
}

}  // namespace velto::ai_agents
