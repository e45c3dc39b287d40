// The agent drivers. Each agent program's driver registers itself with a static
// `DriverRegistrar` in its own file (as command handlers do with the dispatcher), so the
// run dispatcher, the agent-id reader and the availability list need no edit when an
// agent is added.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_agents/events.h"

namespace velto::ai_agents {

struct AgentDriver {
  std::string id;  // as the front-end writes it: "claude_code", "codex", ...
  int order = 0;   // place in the availability answer and in the reader's error text
  std::function<AiAgentAvailability()> check;
  std::function<std::string(const AgentStreamRequest&, AgentRunContext&)> run;
};

class DriverRegistrar {
 public:
  explicit DriverRegistrar(AgentDriver driver);
};

// Every registered driver, by `order`.
std::vector<const AgentDriver*> agent_drivers();
// The driver of this id, or null.
const AgentDriver* find_agent_driver(std::string_view id);

}  // namespace velto::ai_agents
