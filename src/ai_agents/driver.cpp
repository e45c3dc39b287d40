/*
 * Keeps the process-wide list of agent drivers, sorted at each registration so that readers can
 * walk it as it is.
 */
#include "ai_agents/driver.h"

#include <algorithm>
#include <memory>

namespace velto::ai_agents {
namespace {

// Filled by static registrars before main; read-only afterwards.
std::vector<std::unique_ptr<AgentDriver>>& registry() {
  // Built on first use, so registrars in other source files can run in whatever order static
  // initialisation takes.
  static std::vector<std::unique_ptr<AgentDriver>> drivers;
  return drivers;
}

}  // namespace

DriverRegistrar::DriverRegistrar(AgentDriver driver) {
  auto& drivers = registry();
  // Each driver has its own heap allocation, so pointers handed out survive growth and sorting of
  // the vector.
  drivers.push_back(std::make_unique<AgentDriver>(std::move(driver)));
  std::stable_sort(drivers.begin(), drivers.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
}

std::vector<const AgentDriver*> agent_drivers() {
  std::vector<const AgentDriver*> out;
  for (const auto& d : registry()) out.push_back(d.get());
  return out;
}

const AgentDriver* find_agent_driver(std::string_view id) {
  for (const auto& d : registry())
    if (d->id == id) return d.get();
  return nullptr;
}

}  // namespace velto::ai_agents
