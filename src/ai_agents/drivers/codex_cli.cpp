/*
 * Runs one Codex turn and turns its JSON lines into the events shared by the agent drivers.
 * run_agent_stream finds a program that really runs, builds the command line, and has each output
 * value read by dispatch_codex_event. Every event then passes through LastMessageFallback on its
 * way to the context, which lets an answer that exists only in Codex's last-message file still
 * reach the receiver. The private folder holding that file has to outlive the run and the final
 * read. Failures to find a program are thrown, while a failed exit becomes an Error event followed
 * by Done. The registrar at the end makes the driver available under the id "codex".
 */
#include "ai_agents/drivers/codex_cli.h"

#include <fmt/format.h>

#include "ai_agents/discovery.h"
#include "ai_agents/driver.h"
#include "ai_agents/runtime.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"

namespace velto::codex_cli {

using ai_agents::StreamEvent;

namespace {

// Being present is not enough: a candidate counts only if asking it for its version gives an
// answer. A broken install is thus passed over and the search goes on.
bool works(const std::string& candidate) { return ai_agents::version_for_binary(candidate).has_value(); }

// Passes events on and delivers the last-message file's text once, before Done, when
// no answer text was streamed.
class LastMessageFallback {
 public:
  // Keeps only a reference to the context, which must outlive this object.
  LastMessageFallback(std::string path, AgentRunContext& downstream) : path_(std::move(path)), down_(downstream) {}
  void operator()(StreamEvent e) {
    // A delta of blanks alone is still passed on but does not count as an answer, so it does not
    // suppress the file's text.
    if (e.kind == StreamEvent::Kind::TextDelta && ai_agents::has_visible_text(e.text)) seen_answer_ = true;
    if (e.kind == StreamEvent::Kind::Done) deliver_file();
    down_.send(std::move(e));
  }
  // Can be called more than once: the flag is set before the text is sent, so the explicit call
  // after the run and the one triggered by Done deliver at most one copy. With no usable file,
  // nothing is sent.
  void deliver_file() {
    if (seen_answer_) return;
    if (auto text = read_codex_last_message(path_)) {
      seen_answer_ = true;
      down_.send(StreamEvent::text_delta(*text));
    }
  }

 private:
  std::string path_;
  AgentRunContext& down_;
  // True once visible text was streamed or the file's text was sent.
  bool seen_answer_ = false;
};

}  // namespace

// Goes from the most specific answer to the broadest: the current PATH, then what a login shell
// resolves, then known install places. The first candidate that works wins.
std::string find_codex_binary() {
  if (auto p = ai_agents::which_path("codex"); p && works(*p)) return *p;
  for (const auto& shell : process::login_shells()) {
    if (!fs::exists(shell)) continue;
    if (auto p = ai_agents::command_path_from_shell(shell, "codex")) {
      if (works(*p)) return *p;
      // Reached when the shell named a program that does not run. Further shells are not asked;
      // the search moves on to the fixed places.
      break;  // the first shell that answers ends this step
    }
  }
  // Only with a home folder: the fixed places, then the Node versions. Each must run.
  ai_agents::ProgramSearch s;
  s.name = "codex";
  s.home_relative = ai_agents::standard_home_candidates("codex");
  s.absolute = {"/home/linuxbrew/.linuxbrew/bin/codex", "/usr/local/bin/codex", "/opt/homebrew/bin/codex",
                "/Applications/Codex.com/Contents/Resources/codex"};
  s.nvm = ai_agents::NvmScan::AscendingLast;
  for (const auto& c : ai_agents::program_candidates(s))
    if (works(c)) return c;
  throw CommandError("Codex CLI not found. Install it: https://github.com/openai/codex");
}

// Uses the same search as a run, so the check and the run agree on which program is meant.
ai_agents::AiAgentAvailability check_cli() { return ai_agents::check_program(find_codex_binary); }

// Backslashes must be doubled first; in the other order the backslash added before a quote would
// itself be doubled and the quote would end the string early. For example, a\b"c becomes a\\b\"c.
std::string escape_override(std::string_view t) {
  return text::replace_all(text::replace_all(std::string(t), "\\", "\\\\"), "\"", "\\\"");
}

std::vector<std::string> build_codex_args(const AgentStreamRequest& request,
                                          const std::optional<std::string>& last_message_path) {
  // Both look-ups come before any process is started, because their paths are written into the
  // overrides below.
  auto script = ai_agents::mcp_server_path_string();
  auto node = ai_agents::find_node_path();
  // Each "-c" value is read as TOML, so paths inside it are quoted and escaped, while the path
  // after "-C" is an argument of its own and stays as it is. The doubled braces are fmt's way to
  // print single ones. Without power user rights the sandbox is read-only and approval is
  // "untrusted"; with them it is "workspace-write" and "never". The MCP server is given in both
  // modes.
  std::vector<std::string> args{"--sandbox",
                                request.power_user() ? "workspace-write" : "read-only",
                                "--ask-for-approval",
                                request.power_user() ? "never" : "untrusted",
                                "exec",
                                "--json",
                                "-C",
                                request.vault_path,
                                "-c",
                                fmt::format("{}=\"{}\"", "mcp_servers.velto.command", escape_override(text::utf8_lossy(node))),
                                "-c",
                                fmt::format("{}=[{}]", "mcp_servers.velto.args", fmt::format("\"{}\"", escape_override(script))),
                                "-c",
                                fmt::format("mcp_servers.velto.env={{VAULT_PATH=\"{}\",WS_UI_PORT=\"9711\"}}",
                                            escape_override(request.vault_path))};
  if (last_message_path) {
    args.emplace_back("--output-last-message");
    args.push_back(text::utf8_lossy(*last_message_path));
  }
  return args;
}

// Closes the argument list: options must already be in args, since whatever follows "--" is plain
// text to Codex.
process::Spec build_codex_command(const std::string& program, std::vector<std::string> args,
                                  const std::string& prompt, const std::string& working_folder) {
  process::Spec spec;
  spec.program = program;
  ai_agents::configure_agent_command_environment(spec, program);
  spec.args = std::move(args);
  spec.args.emplace_back("--");
  spec.args.push_back(prompt);
  spec.cwd = working_folder;
  return spec;
}

std::string run_agent_stream(const AgentStreamRequest& request, AgentRunContext& context) {
  auto program = find_codex_binary();
  // Declared before everything that uses its path, so it is destroyed last. The folder goes away
  // when this function returns, also by an exception.
  ai_agents::PrivateRunDir folder("velto-codex-last-message-", "Failed to create Codex output directory");
  auto last_message = folder.path() + "/last-message.txt";
  auto args = build_codex_args(request, last_message);
  // The command line has no option for a system prompt, so it is joined with the message into one
  // prompt.
  auto prompt = ai_agents::build_prompt(request.message, request.system_prompt);
  auto command = build_codex_command(program, std::move(args), prompt, request.vault_path);

  LastMessageFallback fallback(last_message, context);
  // All events, errors included, take this route; sending to the context directly would let Done
  // overtake the file's text.
  ai_agents::AiAgentEventSink send = [&](StreamEvent e) { fallback(std::move(e)); };
  std::string thread_id;
  auto run = ai_agents::run_json_lines(
      command, "codex", [&](const Json& value) { dispatch_codex_event(value, thread_id, send); },
      [&](std::string error) { send(StreamEvent::error(std::move(error))); });
  // Sent as an event and not thrown, so the thread id learned before the failure is still
  // returned.
  if (!run.status.success())
    send(StreamEvent::error(format_codex_error(run.stderr_text, ai_agents::exit_status_text(run.status))));
  // After a failed exit the file is still tried, so an answer Codex managed to write follows the
  // Error.
  fallback.deliver_file();
  send(StreamEvent::done());
  return thread_id;
}

// Strings come back without JSON quotes; other values become compact JSON, so {"hits":1} stays
// {"hits":1}. A missing or null value gives nothing, which is different from an empty text.
std::optional<std::string> json_field_to_string(const Json* v) {
  if (!v || v->is_null()) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  return json::dump_compact(*v);
}

// An error message wins over a result. An error without a text message is passed over and the
// result is used.
std::optional<std::string> codex_tool_output(const Json& item) {
  if (const Json* err = json::find_member(item, "error"))
    if (auto m = json::string_member(*err, "message")) return fmt::format("Error: {}", *m);
  return json_field_to_string(json::find_member(item, "result"));
}

void dispatch_codex_event(const Json& value, std::string& thread_id, const ai_agents::AiAgentEventSink& send) {
  auto tid = json::string_member(value, "thread_id");
  // Taken from any value that carries it, even one without a type, so {"thread_id":"t5"} updates
  // the id and sends no event.
  if (tid) thread_id = *tid;
  auto type = json::string_member(value, "type");
  if (!type) return;
  const Json* item = json::find_member(value, "item");
  // Stands in when there is no item, so the look-ups below yield empty texts and need no checks of
  // their own.
  Json none;
  const Json& it = item ? *item : none;
  auto item_type = json::string_member(it, "type").value_or("");
  auto id = json::string_member(it, "id").value_or("");
  if (*type == "thread.started") {
    if (tid) send(StreamEvent::init(*tid));
  } else if (*type == "item.started" && item_type == "command_execution") {
    std::optional<std::string> input;
    // Wrapped in an object so that the input is JSON, as it is for MCP calls: ls notes becomes
    // {"command":"ls notes"}.
    if (auto cmd = json::string_member(it, "command")) input = json::dump_compact(Json{{"command", *cmd}});
    send(StreamEvent::tool_start("Bash", id, input));
  } else if (*type == "item.completed" && item_type == "command_execution") {
    send(StreamEvent::tool_done(id, json::string_member(it, "aggregated_output")));
  } else if (*type == "item.started" && item_type == "mcp_tool_call") {
    send(StreamEvent::tool_start(json::string_member(it, "tool").value_or("MCP tool"), id,
                                 json_field_to_string(json::find_member(it, "arguments"))));
  } else if (*type == "item.completed" && item_type == "mcp_tool_call") {
    send(StreamEvent::tool_done(id, codex_tool_output(it)));
  } else if (*type == "item.completed" && item_type == "agent_message") {
    // Only the completed item carries the answer on; a started agent_message, like any other
    // unlisted pair of types, produces no event.
    if (auto t = json::string_member(it, "text")) send(StreamEvent::text_delta(*t));
  }
}

// A missing, unreadable or blank file all mean "no answer". Otherwise blanks at both ends are cut,
// while line breaks inside stay.
std::optional<std::string> read_codex_last_message(const std::string& path) {
  std::error_code ec;
  auto bytes = fs::read_file(path, ec);
  if (ec) return std::nullopt;
  auto t = text::trim(text::utf8_lossy(bytes));
  if (t.empty()) return std::nullopt;
  return t;
}

// The order decides: sign-in wording is tested before sandbox wording, so stderr with both gives
// the sign-in hint. Search words must be lower case, because they are compared with lowered text.
std::string format_codex_error(std::string_view stderr_text, std::string_view status_text) {
  auto lower = text::ascii_lower(stderr_text);
  auto has = [&](std::string_view n) { return lower.find(n) != std::string::npos; };
  if (has("auth") || has("login") || has("sign in"))
    return "Codex CLI is not authenticated. Run `codex login` or launch `codex` in your terminal.";
  if (has("read-only sandbox") || has("writing is blocked") || has("rejected by user approval") ||
      has("rejected by the environment"))
    return "Codex could not write to the active vault. Vault Safe uses a read-only Codex sandbox; switch to Power "
           "User for shell-backed local writes, or verify the selected vault folder is writable and retry. Writes "
           "outside the active vault remain blocked.";
  // Only stderr with visible text is quoted; blank stderr leads to the status message below.
  if (ai_agents::has_visible_text(stderr_text)) return ai_agents::stderr_excerpt(stderr_text);
  return fmt::format("codex exited with status {}", status_text);
}

namespace {
// Registers as a side effect of its construction during static initialisation; nothing refers to
// the variable by name.
const ai_agents::DriverRegistrar driver({.id = "codex", .order = 1, .check = check_cli, .run = run_agent_stream});
}  // namespace

}  // namespace velto::codex_cli
