/*
 * Drives one run of the opencode program and translates its JSON lines into StreamEvents.
 * run_agent_stream finds the program, builds the command and hands both the command and an adapter
 * to the shared stream runner. Event fields may sit on the line itself or inside its "part"
 * object, so the small readers look in both places and dispatch_event builds on them. The
 * configuration travels in an environment variable, so a run needs no settings file or folder.
 */
#include "ai_agents/drivers/opencode_cli.h"

#include <array>

#include <fmt/format.h>

#include "ai_agents/discovery.h"
#include "ai_agents/driver.h"
#include "ai_agents/runtime.h"
#include "core/error.h"
#include "core/text.h"

namespace velto::opencode_cli {

using ai_agents::StreamEvent;

namespace {

// The first string among the names, each looked up on the value, then on its "part".
std::optional<std::string> first_string(const Json& v, std::initializer_list<std::string_view> names) {
  const Json* part = json::find_member(v, "part");
  // The order of names outranks the place. With names text then content,
  // {"content":"a","part":{"text":"b"}} gives "b", because "text" is tried in both places before
  // "content" is tried at all.
  for (auto n : names) {
    if (auto s = json::string_member(v, n)) return s;
    if (part)
      if (auto s = json::string_member(*part, n)) return s;
  }
  return std::nullopt;
}

}  // namespace

// The nvm setting is left at its default, and with it a copy under the nvm folders is not found.
std::string find_binary() {
  ai_agents::ProgramSearch s;
  s.name = "opencode";
  s.label = "OpenCode CLI";
  s.home_relative = ai_agents::standard_home_candidates("opencode");
  s.absolute = {"/home/linuxbrew/.linuxbrew/bin/opencode", "/usr/local/bin/opencode", "/opt/homebrew/bin/opencode"};
  s.not_found = "OpenCode CLI not found. Install it: https://opencode.ai/docs/";
  return ai_agents::find_program(s);
}

ai_agents::AiAgentAvailability check_cli() { return ai_agents::check_program(find_binary); }

// Only the "bash" rule depends on the permission mode. Editing is allowed and external directories
// are denied in both modes.
std::string build_config(const AgentStreamRequest& request, const std::string& script) {
  Json config = {{"$schema", "https://opencode.ai/config.json"},
                 {"mcp",
                  {{"velto",
                    {{"command", Json::array({"node", script})},
                     {"enabled", true},
                     {"environment", {{"VAULT_PATH", request.vault_path}}},
                     {"type", "local"}}}}},
                 {"permission",
                  {{"bash", request.power_user() ? "allow" : "deny"},
                   {"edit", "allow"},
                   {"external_directory", "deny"},
                   {"glob", "allow"},
                   {"grep", "allow"},
                   {"list", "allow"},
                   {"read", "allow"}}}};
  try {
    // Sorting makes the text the same for equal requests, whatever order the members are written
    // in above.
    return json::dump_compact(json::sorted(config));
  } catch (const std::exception& e) {
    throw CommandError(fmt::format("Failed to serialize opencode config: {}", e.what()));
  }
}

process::Spec build_command(const std::string& program, const AgentStreamRequest& request) {
  process::Spec spec;
  spec.program = program;
  ai_agents::configure_agent_command_environment(spec, program);
  spec.args = {"run", "--format", "json", "--", ai_agents::build_prompt(request.message, request.system_prompt)};
  auto script = ai_agents::mcp_server_path_string();
  spec.env_overrides["OPENCODE_CONFIG_CONTENT"] = build_config(request, script);
  spec.cwd = request.vault_path;
  return spec;
}

std::string run_agent_stream(const AgentStreamRequest& request, AgentRunContext& context) {
  // A missing program throws here, before any command is built or any event is sent.
  auto program = find_binary();
  auto command = build_command(program, request);
  ai_agents::DriverAdapter adapter{session_id, dispatch_event, format_error};
  return ai_agents::run_ai_agent_json_stream(command, "opencode", adapter, context);
}

// Tries the two flat spellings before the nested session object. Once "session" exists its "id"
// decides, so a session without a string id gives no value.
std::optional<std::string> session_id(const Json& v) {
  if (auto s = json::string_member(v, "sessionID")) return s;
  if (auto s = json::string_member(v, "session_id")) return s;
  if (const Json* session = json::find_member(v, "session")) return json::string_member(*session, "id");
  return std::nullopt;
}

// A known type on the line wins; otherwise the type of "part" is used, even an unknown one;
// failing both, the line's own type or "". For example {"type":"step","part":{"type":"tool_use"}}
// gives "tool_use".
std::string event_type(const Json& v) {
  // Keep the size equal to the number of names: with a larger size the spare entries would be
  // empty and would match an empty type, hiding the type of "part".
  static constexpr std::array<std::string_view, 9> known{"text",     "tool",      "error",     "session",    "message",
                                                         "tool_use", "reasoning", "tool_done", "tool_result"};
  auto type = json::string_member(v, "type");
  if (type)
    for (auto k : known)
      if (*type == k) return *type;
  if (const Json* part = json::find_member(v, "part"))
    if (auto pt = json::string_member(*part, "type")) return *pt;
  return type.value_or("");
}

// An empty string counts as found, so it ends the search through the other names.
std::optional<std::string> text_value(const Json& v) { return first_string(v, {"text", "content", "message"}); }
std::optional<std::string> message_value(const Json& v) { return first_string(v, {"message", "error", "text"}); }
std::optional<std::string> tool_id(const Json& v) {
  return first_string(v, {"id", "toolID", "tool_id", "toolCallID", "toolCallId"});
}
std::optional<std::string> tool_name(const Json& v) { return first_string(v, {"name", "tool", "toolName"}); }

// Searches in the same order as first_string but accepts a value of any JSON type. The result is a
// pointer, not a copy, so use it only while the value passed in is alive.
const Json* first_json_field(const Json& v, std::string_view first, std::string_view second) {
  const Json* part = json::find_member(v, "part");
  for (auto n : {first, second}) {
    if (const Json* m = json::find_member(v, n)) return m;
    if (part)
      if (const Json* m = json::find_member(*part, n)) return m;
  }
  return nullptr;
}

std::optional<std::string> tool_output(const Json& v) {
  const Json* out = first_json_field(v, "output", "result");
  if (!out) return std::nullopt;
  // A string is returned as it is, without JSON quotes; any other value becomes compact JSON text.
  if (out->is_string()) return out->get<std::string>();
  return json::dump_compact(*out);
}

void dispatch_event(const Json& v, AgentRunContext& context) {
  // Looks at the line's own type, not the one event_type may take from "part". Since "session" is
  // among the known types, the branches below then send nothing more for this line.
  if (json::string_member(v, "type") == "session")
    if (auto sid = session_id(v)) context.send(StreamEvent::init(*sid));
  auto kind = event_type(v);
  if (kind == "text" || kind == "message") {
    // Empty text is sent as an empty delta; only a line with no text at all is skipped.
    if (auto t = text_value(v)) context.send(StreamEvent::text_delta(*t));
  } else if (kind == "reasoning") {
    if (auto t = text_value(v)) context.send(StreamEvent::thinking_delta(*t));
  } else if (kind == "tool" || kind == "tool_use") {
    std::optional<std::string> input;
    // Input is dumped even when it is a string, so "q" keeps its quotes, unlike in tool_output.
    if (const Json* in = first_json_field(v, "input", "args")) input = json::dump_compact(*in);
    // Start and done events share the fallback id "tool", so a call without an id still gets the
    // same one at both ends.
    context.send(StreamEvent::tool_start(tool_name(v).value_or("tool"), tool_id(v).value_or("tool"), input));
  } else if (kind == "tool_done" || kind == "tool_result") {
    context.send(StreamEvent::tool_done(tool_id(v).value_or("tool"), tool_output(v)));
  } else if (kind == "error") {
    if (auto m = message_value(v)) context.send(StreamEvent::error(*m));
  }
}

std::string format_error(std::string_view stderr_text, std::string_view status_text) {
  auto lower = text::ascii_lower(stderr_text);
  // The markers are lower case because they are searched in the lowercased text: "Missing API KEY"
  // matches "api key". They are tried first, so the advice replaces the raw excerpt.
  for (std::string_view marker : {"auth", "login", "sign in", "api key", "provider"})
    if (lower.find(marker) != std::string::npos)
      return "OpenCode CLI is not authenticated or has no provider configured. Run `opencode auth login` or "
             "configure a provider in OpenCode, then retry.";
  if (ai_agents::has_visible_text(stderr_text)) return ai_agents::stderr_excerpt(stderr_text);
  return fmt::format("opencode exited with status {}", status_text);
}

namespace {
// Its constructor runs during static initialization and passes on this driver's functions; the
// order value 2 is lower than the gemini driver's 4.
const ai_agents::DriverRegistrar driver({.id = "opencode", .order = 2, .check = check_cli, .run = run_agent_stream});
}  // namespace

}  // namespace velto::opencode_cli
