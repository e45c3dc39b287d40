// The one entry point of agent runs: checks the vault, builds the driver's request, adds
// the run's Completion, and hands the run to the registered driver of the requested
// agent. Also the availability of every registered agent program.
#pragma once

#include <string>

#include "ai_agents/events.h"

namespace velto::ai_agents {

// Runs one agent to its end and gives the driver's text (the session id, possibly
// empty). Throws CommandError, with no event sent, when the vault is refused or the
// program cannot be found or started.
std::string run_ai_agent_stream(const AiAgentStreamRequest& request, AiAgentEventSink on_event);

// Every driver's availability check, in the drivers' order.
AiAgentsStatus get_ai_agents_status();

}  // namespace velto::ai_agents
