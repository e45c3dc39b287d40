#include "commands/ai/ai_cmds.h"

#include "ai_agents/dispatch.h"
#include "ai_models/chat.h"
#include "ai_models/keychain.h"
#include "ai_agents/drivers/claude_cli.h"
#include "core/text.h"
#include "lib/dispatcher.h"

namespace velto::commands::ai {
namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The window shell's rule for event names.
bool acceptable_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!ascii_alnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  return true;
}

}  // namespace

std::string stream_event_name(std::string_view base, const std::optional<std::string>& requested) {
  if (!requested) return std::string(base);
  const std::string& r = *requested;
  if (r.size() > base.size() + 1 && text::starts_with(r, base) && r[base.size()] == '-') {
    bool ok = true;
    for (std::size_t i = base.size() + 1; i < r.size(); ++i)
      if (!ascii_alnum(r[i]) && r[i] != '-') ok = false;
    if (ok) return r;
  }
  return std::string(base);
}

ai_agents::AiAgentEventSink desktop_emitter(lib::AppState& app, std::string event_name) {
  return [&app, name = std::move(event_name)](ai_agents::AiAgentStreamEvent event) {
    if (!acceptable_event_name(name)) return;
    try {
      app.events().emit(name, event.to_json());
    } catch (...) {
      // A window that cannot take the event does not stop the run.
    }
  };
}

namespace {

// An agent-id argument (the mission drafts and reports) is refused in its turn, naming
// the known agents.
const lib::RecordCheckRegistrar agent_id_arg("AiAgentId", [](const json::Json& v) { (void)ai_agents::read_agent_id(v); });

const lib::CommandRegistrar stream_ai_agent("stream_ai_agent", [](lib::Context& c) -> json::Json {
  auto request = c.args.read_record("request", ai_agents::read_ai_agent_stream_request);
  auto name = stream_event_name("ai-agent-stream", request.event_name);
  return ai_agents::run_ai_agent_stream(request, desktop_emitter(c.app, name));
});

const lib::CommandRegistrar stream_claude_chat("stream_claude_chat", [](lib::Context& c) -> json::Json {
  auto request = c.args.read_record("request", claude_cli::read_chat_stream_request);
  return claude_cli::run_chat_stream(request, desktop_emitter(c.app, "claude-stream"));
});

const lib::CommandRegistrar get_ai_agents_status("get_ai_agents_status", [](lib::Context&) -> json::Json {
  return ai_agents::get_ai_agents_status().to_json();
});

const lib::CommandRegistrar check_claude_cli("check_claude_cli", [](lib::Context&) -> json::Json {
  return claude_cli::check_cli().to_json();
});

const lib::CommandRegistrar stream_ai_model("stream_ai_model", [](lib::Context& c) -> json::Json {
  auto request = c.args.read_record("request", ai_models::read_ai_model_stream_request);
  auto name = stream_event_name("ai-model-stream", request.event_name);
  return ai_models::run_ai_model_stream(request, desktop_emitter(c.app, name));
});

// A synchronous command, but the serial command lane is not the UI thread: a slow
// provider holds up other synchronous commands for at most the time limit, never the window.
const lib::CommandRegistrar test_ai_model_provider("test_ai_model_provider", [](lib::Context& c) -> json::Json {
  auto request = c.args.read_record("request", ai_models::read_ai_model_provider_test_request);
  return ai_models::test_ai_model_provider(request);
});

const lib::CommandRegistrar save_key("save_ai_model_provider_api_key", [](lib::Context& c) -> json::Json {
  ai_models::save_provider_api_key(c.args.text("providerId"), c.args.text("apiKey"));
  return nullptr;
});

const lib::CommandRegistrar delete_key("delete_ai_model_provider_api_key", [](lib::Context& c) -> json::Json {
  ai_models::delete_provider_api_key(c.args.text("providerId"));
  return nullptr;
});

}  // namespace
}  // namespace velto::commands::ai
