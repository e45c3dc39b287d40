// Work that must happen when the application quits (stopping child processes the
// modules own). Modules register a step with a static `ShutdownStep`; the shell calls
// `run_shutdown_steps()` once on its exit path, after saving its own state.
#pragma once

#include <functional>
#include <string_view>

namespace velto::lib {

void register_shutdown_step(std::string_view name, std::function<void()> step);
// Runs every registered step once, in registration order; a step that throws is skipped.
void run_shutdown_steps();

struct ShutdownStep {
  ShutdownStep(std::string_view name, std::function<void()> step) { register_shutdown_step(name, std::move(step)); }
};

}  // namespace velto::lib
