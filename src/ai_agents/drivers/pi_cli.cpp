/*
 * Runs the pi command line program for one agent request and turns its line-by-line JSON output
 * into the common event stream. The registrar at the end offers check_cli and run_agent_stream to
 * the rest of the application. A run finds the program, makes a temporary private folder, writes
 * the MCP configuration into it and starts pi with that folder in its environment. The shared
 * runner then gives each parsed line to session_id and dispatch_event, and asks format_error for a
 * message only when pi ends without success.
 */
#include "ai_agents/drivers/pi_cli.h"

#include <cstdlib>

#include <fmt/format.h>

#include "ai_agents/discovery.h"
#include "ai_agents/driver.h"
#include "ai_agents/runtime.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"

namespace velto::pi_cli {

using ai_agents::StreamEvent;
using json::Json;

namespace {

// An unset variable and an empty one both give nullopt, so no candidate path is built on an empty
// folder name.
std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

}  // namespace

// Only describes the search; find_program carries it out. The tests pin part of the order:
// PNPM_HOME's pi wins over an nvm install, which wins over .local/bin/pi in the home folder.
std::string find_binary() {
  ai_agents::ProgramSearch s;
  s.name = "pi";
  s.label = "Pi CLI";
  s.interactive_shell_retry = true;
  s.shell_timeout = kShellLookupTimeout;
  // NVM_BIN and PNPM_HOME name the folder of the programs itself, while an npm prefix has them one
  // level down: the prefix /opt/n gives /opt/n/bin/pi.
  if (auto v = env_value("NVM_BIN")) s.leading.push_back(paths::join(*v, "pi"));
  if (auto v = env_value("npm_config_prefix")) s.leading.push_back(paths::join(*v, "bin/pi"));
  if (auto v = env_value("NPM_CONFIG_PREFIX")) s.leading.push_back(paths::join(*v, "bin/pi"));
  if (auto v = env_value("PNPM_HOME")) s.leading.push_back(paths::join(*v, "pi"));
  s.nvm = ai_agents::NvmScan::DescendingBeforeHome;
  s.home_relative = {".local/bin/pi",      ".pi/bin/pi",      ".local/share/mise/shims/pi", ".asdf/shims/pi",
                     ".volta/bin/pi",      ".npm-global/bin/pi", ".npm/bin/pi",            ".local/share/pnpm/pi",
                     "Library/pnpm/pi",    ".bun/bin/pi",     ".linuxbrew/bin/pi"};
  // Tried even without a home folder.
  s.trailing = {"/home/linuxbrew/.linuxbrew/bin/pi", "/usr/local/bin/pi", "/opt/homebrew/bin/pi"};
  s.not_found = "Pi CLI not found. Install it: https://github.com/badlogic/pi-mono";
  return ai_agents::find_program(s);
}

ai_agents::AiAgentAvailability check_cli() { return ai_agents::check_program(find_binary); }

// Has a side effect: mcp.json is written before the command is returned, and a failure there
// throws CommandError. The folder must outlive the child, which is pointed at it through
// PI_CODING_AGENT_DIR.
process::Spec build_command(const std::string& program, const AgentStreamRequest& request,
                            const std::string& agent_folder) {
  // In a normal run PrivateRunDir has already made the folder, so this call checks its owner and
  // mode instead of creating it.
  ai_agents::require_private_folder(agent_folder, "Failed to create Pi agent directory");
  auto script = ai_agents::mcp_server_path_string();
  Json config = {{"mcpServers",
                  {{"velto",
                    {{"args", Json::array({script})},
                     {"command", "node"},
                     {"directTools", true},
                     {"env", {{"VAULT_PATH", request.vault_path}, {"WS_UI_PORT", "9711"}}},
                     {"lifecycle", "lazy"}}}}},
                 {"settings", {{"idleTimeout", 10}, {"toolPrefix", "none"}}}};
  std::string bytes;
  try {
    // Json objects keep insertion order, so sorting fixes the key order of the file; the tests
    // compare it as one exact string.
    bytes = json::dump_compact(json::sorted(config));
  } catch (const std::exception& e) {
    throw CommandError(fmt::format("Failed to serialize Pi MCP config: {}", e.what()));
  }
  if (auto ec = fs::atomic_write(agent_folder + "/mcp.json", bytes))
    throw CommandError(fmt::format("Failed to write Pi MCP config: {}", fs::error_text(*ec)));

  process::Spec spec;
  spec.program = program;
  ai_agents::configure_agent_command_environment(spec, program);
  spec.args = {"--mode", "json", "--no-session", "--extension", "npm:pi-mcp-adapter"};
  // Safe mode withholds pi's shell tool; the tools the MCP adapter brings are the
  // vault server's own and are not limited here.
  if (!request.power_user()) {
    spec.args.emplace_back("--tools");
    spec.args.emplace_back(kSafeTools);
  }
  // pi has no end-of-options marker; a prompt that starts with "-" gets a leading space
  // so it can never be read as an option.
  auto prompt = ai_agents::build_prompt(request.message, request.system_prompt);
  // For example "--help me" is passed as " --help me". With a system prompt the text starts with
  // "System instructions:", so this applies only to a bare message.
  if (!prompt.empty() && prompt.front() == '-') prompt.insert(prompt.begin(), ' ');
  spec.args.push_back(std::move(prompt));
  spec.env_overrides["PI_CODING_AGENT_DIR"] = agent_folder;
  spec.cwd = request.vault_path;
  return spec;
}

std::string run_agent_stream(const AgentStreamRequest& request, AgentRunContext& context) {
  auto program = find_binary();
  // Must stay alive until the stream has ended: its destructor deletes the folder, on a normal
  // return and on an exception alike. It is made after find_binary, so a missing CLI leaves no
  // folder to remove.
  ai_agents::PrivateRunDir folder("velto-pi-agent-", "Failed to create Pi config directory");
  auto command = build_command(program, request, folder.path());
  ai_agents::DriverAdapter adapter{session_id, dispatch_event, format_error};
  return ai_agents::run_ai_agent_json_stream(command, "pi", adapter, context);
}

// The runner calls this for every parsed line, not just for "session" lines, so
// {"type":"other","id":"m7"} gives "m7". Only strings count: {"id":5} gives nullopt.
std::optional<std::string> session_id(const Json& line) {
  if (auto id = json::string_member(line, "id")) return id;
  if (auto id = json::string_member(line, "session_id")) return id;
  if (line.is_object())
    if (auto it = line.find("session"); it != line.end()) return json::string_member(*it, "id");
  return std::nullopt;
}

// A line without a string "type", or with a type not listed here, produces no event.
void dispatch_event(const Json& line, AgentRunContext& context) {
  auto type = json::string_member(line, "type");
  if (!type) return;
  if (*type == "session") {
    if (auto sid = session_id(line)) context.send(StreamEvent::init(*sid));
  } else if (*type == "message_update") {
    auto it = line.find("assistantMessageEvent");
    if (it == line.end()) return;
    auto etype = json::string_member(*it, "type");
    auto delta = json::string_member(*it, "delta");
    if (!delta) return;
    if (etype == "text_delta") context.send(StreamEvent::text_delta(*delta));
    if (etype == "thinking_delta") context.send(StreamEvent::thinking_delta(*delta));
  } else if (*type == "tool_execution_start") {
    std::optional<std::string> input;
    if (auto it = line.find("args"); it != line.end()) input = json::dump_compact(*it);
    context.send(StreamEvent::tool_start(json::string_member(line, "toolName").value_or("tool"),
                                         json::string_member(line, "toolCallId").value_or("tool"), input));
  } else if (*type == "tool_execution_end") {
    std::optional<std::string> output;
    // An absent result stays nullopt, while a JSON null is dumped as the text "null"; the tests
    // tell the two apart.
    if (auto it = line.find("result"); it != line.end()) output = json::dump_compact(*it);
    context.send(StreamEvent::tool_done(json::string_member(line, "toolCallId").value_or("tool"), output));
  } else if (*type == "error") {
    // The first key that holds a string wins, and the return keeps one line from sending several
    // errors. With none of the three, nothing is sent.
    for (auto key : {"message", "error", "text"})
      if (auto m = json::string_member(line, key)) {
        context.send(StreamEvent::error(*m));
        return;
      }
  }
}

std::string format_error(std::string_view stderr_text, std::string_view status_text) {
  // The markers are lower case, so the text is lowered once before the search. "No provider set"
  // matches "provider" and gives the login hint; other visible text is quoted, and blank text
  // falls back to the exit status.
  auto lower = text::ascii_lower(stderr_text);
  for (std::string_view marker : {"auth", "login", "sign in", "api key", "api.key", "provider", "401"})
    if (lower.find(marker) != std::string::npos)
      return "Pi CLI is not authenticated. Run `pi /login` in your terminal or configure a provider API key, then "
             "retry.";
  if (ai_agents::has_visible_text(stderr_text)) return ai_agents::stderr_excerpt(stderr_text);
  return fmt::format("pi exited with status {}", status_text);
}

namespace {
// Registers the driver during static initialization. The order value fixes pi's place in the
// driver list, whichever file's registrar runs first.
const ai_agents::DriverRegistrar driver({.id = "pi", .order = 3, .check = check_cli, .run = run_agent_stream});
}  // namespace

}  // namespace velto::pi_cli
