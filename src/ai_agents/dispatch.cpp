#include "ai_agents/dispatch.h"

#include <chrono>

#include "ai_agents/vault_guard.h"
#include "ai_agents/drivers/claude_cli.h"
#include "ai_agents/drivers/codex_cli.h"
#include "ai_agents/drivers/gemini_cli.h"
#include "ai_agents/drivers/opencode_cli.h"
#include "ai_agents/drivers/pi_cli.h"

namespace velto::ai_agents {

std::string run_ai_agent_stream(const AiAgentStreamRequest& request, AiAgentEventSink on_event) {
  AgentStreamRequest req;
  req.vault_path = validated_agent_vault_path(request.vault_path);
  req.message = request.message;
  req.system_prompt = request.system_prompt;
  req.permission_mode = request.permission_mode.value_or(AiAgentPermissionMode::Safe);
  AgentRunContext context(std::move(on_event), std::string(to_string(request.agent)),
                          std::chrono::steady_clock::now());
  switch (request.agent) {
    case AiAgentId::Codex: return codex_cli::run_agent_stream(req, context);
    case AiAgentId::Opencode: return opencode_cli::run_agent_stream(req, context);
    case AiAgentId::Pi: return pi_cli::run_agent_stream(req, context);
    case AiAgentId::Gemini: return gemini_cli::run_agent_stream(req, context);
    case AiAgentId::ClaudeCode: break;
  }
  return claude_cli::run_agent_stream(req, context);
}

AiAgentsStatus get_ai_agents_status() {
  AiAgentsStatus s;
  s.claude_code = claude_cli::check_cli();
  s.codex = codex_cli::check_cli();
  s.opencode = opencode_cli::check_cli();
  s.pi = pi_cli::check_cli();
  s.gemini = gemini_cli::check_cli();
  return s;
}

}  // namespace velto::ai_agents
