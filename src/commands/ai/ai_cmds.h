// The AI panel's commands: agent runs, the plain Claude chat and the availability of
// the agent programs. Stream events go out under a name the front-end chose.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ai_agents/events.h"
#include "lib/app_state.h"

namespace velto::commands::ai {

// `requested` when it is `base`, "-" and one or more ASCII letters, digits or "-";
// otherwise `base`.
std::string stream_event_name(std::string_view base, const std::optional<std::string>& requested);

// A sink that emits each event to every window under `event_name`; names the window
// shell would refuse, and failed emits, are dropped and the run goes on.
ai_agents::AiAgentEventSink desktop_emitter(lib::AppState& app, std::string event_name);

}  // namespace velto::commands::ai
