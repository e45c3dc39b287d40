/*
 * Drives one run of the gemini program, from finding it to turning its output into StreamEvents.
 * run_agent_stream finds the program, creates a private folder, has build_command write the
 * settings there, and starts the child with an adapter of three functions. For the lines the child
 * prints, the adapter supplies the session id and dispatch_gemini_event sends events to the
 * context; format_gemini_error words a failed exit. The settings folder must outlive the child,
 * which learns the path of its settings file from an environment variable.
 */
#include "ai_agents/drivers/gemini_cli.h"

#include <fmt/format.h>

#include "ai_agents/discovery.h"
#include "ai_agents/driver.h"
#include "ai_agents/runtime.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"

namespace velto::gemini_cli {

using ai_agents::StreamEvent;
using json::Json;

namespace {

// Matches substrings and is case-sensitive, so the caller lowercases the text first and writes the
// needles in lower case.
bool contains_any(const std::string& s, std::initializer_list<std::string_view> needles) {
  for (auto n : needles)
    if (s.find(n) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string find_binary() {
  ai_agents::ProgramSearch s;
  s.name = "gemini";
  s.label = "Gemini CLI";
  s.home_relative = ai_agents::standard_home_candidates("gemini");
  s.absolute = {"/home/linuxbrew/.linuxbrew/bin/gemini", "/usr/local/bin/gemini", "/opt/homebrew/bin/gemini"};
  s.nvm = ai_agents::NvmScan::AscendingLast;
  s.not_found = "Gemini CLI not found. Install it: https://github.com/google-gemini/gemini-cli";
  return ai_agents::find_program(s);
}

// Passes the search function and not its result, so a missing program ends up as a status with
// installed false instead of a CommandError.
ai_agents::AiAgentAvailability check_cli() { return ai_agents::check_program(find_binary); }

process::Spec build_command(const std::string& program, const AgentStreamRequest& request,
                            const std::string& settings_folder) {
  // The folder is checked before anything is written into it, because the settings file goes there
  // next.
  ai_agents::require_private_folder(settings_folder, "Failed to create Gemini settings directory");
  auto script = ai_agents::mcp_server_path_string();
  Json velto = {{"args", Json::array({script})},
                {"command", "node"},
                {"description", "Velto active vault MCP server"},
                {"env", {{"VAULT_PATH", request.vault_path}, {"WS_UI_PORT", "9711"}}},
                {"trust", request.power_user()}};
  Json settings = {{"mcpServers", {{"velto", velto}}}};
  // The "tools" member is added only outside power user mode; for a power user it is absent, not
  // an empty list.
  if (!request.power_user()) settings["tools"] = {{"exclude", Json::array({"run_shell_command"})}};
  std::string bytes;
  try {
    // Sorting fixes the key order, so equal requests give byte-identical settings.
    bytes = json::dump_compact(json::sorted(settings));
  } catch (const std::exception& e) {
    // Serializing and writing both report failure as CommandError, so a caller has one type to
    // catch and no command is returned without its settings file.
    throw CommandError(fmt::format("Failed to serialize Gemini settings: {}", e.what()));
  }
  auto file = settings_folder + "/settings.json";
  if (auto ec = fs::atomic_write(file, bytes))
    throw CommandError(fmt::format("Failed to write Gemini settings: {}", fs::error_text(*ec)));

  process::Spec spec;
  spec.program = program;
  ai_agents::configure_agent_command_environment(spec, program);
  // The prompt joined to its option ("--prompt=..."): given as the next argument, a text
  // that starts with "-" would be read as an option of its own.
  spec.args = {"--output-format", "stream-json", "--approval-mode", request.power_user() ? "yolo" : "auto_edit",
               "--prompt=" + ai_agents::build_prompt(request.message, request.system_prompt)};
  // These are set after configure_agent_command_environment, so they hold even if it has filled in
  // the same names.
  spec.env_overrides["GEMINI_CLI_SYSTEM_SETTINGS_PATH"] = file;
  spec.env_overrides["GEMINI_CLI_TRUST_WORKSPACE"] = "true";
  spec.env_overrides["NO_COLOR"] = "1";
  spec.cwd = request.vault_path;
  return spec;
}

std::string run_agent_stream(const AgentStreamRequest& request, AgentRunContext& context) {
  // The search comes first, so a missing program throws before a folder is created.
  auto program = find_binary();
  // Owned by this function's scope: the folder lasts until the stream call below has returned, and
  // is also cleaned up when build_command throws.
  ai_agents::PrivateRunDir folder("velto-gemini-agent-", "Failed to create Gemini settings directory");
  auto command = build_command(program, request, folder.path());
  ai_agents::DriverAdapter adapter{
      [](const Json& v) { return json::string_member(v, "session_id"); }, dispatch_gemini_event, format_gemini_error};
  return ai_agents::run_ai_agent_json_stream(command, "gemini", adapter, context);
}

// Reads one line of output and sends at most one event. A line whose type is missing, not a string
// or unknown is dropped without an error.
void dispatch_gemini_event(const Json& line, AgentRunContext& context) {
  auto type = json::string_member(line, "type");
  if (!type) return;
  if (*type == "init") {
    if (auto sid = json::string_member(line, "session_id")) context.send(StreamEvent::init(*sid));
  } else if (*type == "message") {
    auto content = json::string_member(line, "content");
    // An absent role does not equal "assistant", so such a message is skipped, as is one with
    // empty content.
    if (json::string_member(line, "role") == "assistant" && content && !content->empty())
      context.send(StreamEvent::text_delta(*content));
  } else if (*type == "tool_use") {
    auto name = json::string_member(line, "tool_name").value_or("Gemini tool");
    // The id falls back to the name, so a line with neither gives "Gemini tool" for both.
    auto id = json::string_member(line, "tool_id").value_or(name);
    std::optional<std::string> input;
    // An explicit null counts as no input; otherwise the text "null" would be sent as the tool's
    // input.
    if (auto it = line.find("parameters"); it != line.end() && !it->is_null()) input = json::dump_compact(*it);
    context.send(StreamEvent::tool_start(name, id, input));
  } else if (*type == "tool_result") {
    auto id = json::string_member(line, "tool_id").value_or("gemini-tool");
    auto output = json::string_member(line, "output");
    // The error message stands in only when there is no output string. An empty output is kept,
    // and the event is sent even when neither exists.
    if (!output)
      if (auto it = line.find("error"); it != line.end()) output = json::string_member(*it, "message");
    context.send(StreamEvent::tool_done(id, output));
  } else if (*type == "error") {
    if (auto m = json::string_member(line, "message")) context.send(StreamEvent::error(*m));
  } else if (*type == "result") {
    // A result line matters only when it reports an error with a message; a normal end sends
    // nothing here.
    if (json::string_member(line, "status") == "error")
      if (auto it = line.find("error"); it != line.end())
        if (auto m = json::string_member(*it, "message")) context.send(StreamEvent::error(*m));
  }
}

std::string format_gemini_error(std::string_view stderr_text, std::string_view status_text) {
  auto lower = text::ascii_lower(stderr_text);
  // The sign-in check comes before the excerpt, so "Error: 401 Unauthorized" gives the advice and
  // not the raw text.
  if (contains_any(lower, {"auth", "login", "sign in", "api key", "gemini_api_key", "google_api_key", "oauth", "401"}))
    return "Gemini CLI is not authenticated. Run `gemini` in your terminal to sign in, or set GEMINI_API_KEY and retry.";
  if (ai_agents::has_visible_text(stderr_text)) return ai_agents::stderr_excerpt(stderr_text);
  return fmt::format("gemini exited with status {}", status_text);
}

namespace {
// Exists for the effect of its constructor, which runs during static initialization and hands over
// the driver's id, order, check and run functions.
const ai_agents::DriverRegistrar driver({.id = "gemini", .order = 4, .check = check_cli, .run = run_agent_stream});
}  // namespace

}  // namespace velto::gemini_cli
