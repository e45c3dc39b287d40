/*
 * Collects named steps under a mutex and runs them at exit, logging a std::exception and carrying
 * on.
 */
#include "lib/shutdown.h"

#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"

namespace velto::lib {
namespace {
struct Steps {
  std::mutex mu;
  std::vector<std::pair<std::string, std::function<void()>>> steps;
};
// Built on first use, so static registrars elsewhere can call in before this file's own statics
// would be ready.
Steps& steps() {
  static Steps s;
  return s;
}
}  // namespace

void register_shutdown_step(std::string_view name, std::function<void()> step) {
  auto& s = steps();
  std::lock_guard lock(s.mu);
  s.steps.emplace_back(std::string(name), std::move(step));
}

void run_shutdown_steps() {
  std::vector<std::pair<std::string, std::function<void()>>> todo;
  {
    auto& s = steps();
    std::lock_guard lock(s.mu);
    // Runs from a copy, so a step may register another without deadlock.
    todo = s.steps;
  }
  for (auto& [name, step] : todo) {
    try {
      step();
    } catch (const std::exception& e) {
      log::warn("velto::lib::shutdown", "shutdown step {} failed: {}", name, e.what());
    }
  }
}

}  // namespace velto::lib
