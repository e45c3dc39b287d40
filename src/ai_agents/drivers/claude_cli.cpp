/*
 * Runs the claude program for agent work in a vault and for plain chat, and translates its
 * JSON-lines output into stream events. Both runs take the same path: find the binary, build the
 * arguments, start the child, and pass each output line to `dispatch_event`. A `ClaudeStreamState`
 * created for each run carries what later lines depend on: the session id, whether text was
 * already sent, and the tool input collected so far. After the child ends, a failed exit adds an
 * error event, and a done event closes the stream in either case.
 */
#include "ai_agents/drivers/claude_cli.h"

#include <fmt/format.h>

#include "ai_agents/discovery.h"
#include "ai_agents/driver.h"
#include "ai_agents/runtime.h"
#include "core/error.h"
#include "core/text.h"

namespace velto::claude_cli {

using ai_agents::StreamEvent;

namespace {

// The interactive retry and the shell time limit keep their defaults, so each login shell is asked
// once, with "-lc" and no limit. Version-manager folders are tried last, in ascending name order.
ai_agents::ProgramSearch claude_search() {
  ai_agents::ProgramSearch s;
  s.name = "claude";
  s.label = "Claude CLI";
  s.home_relative = {".local/bin/claude",     ".claude/local/claude", ".local/share/mise/shims/claude",
                     ".asdf/shims/claude",    ".npm-global/bin/claude", ".npm/bin/claude",
                     ".linuxbrew/bin/claude"};
  s.absolute = {"/home/linuxbrew/.linuxbrew/bin/claude", "/opt/homebrew/bin/claude", "/usr/local/bin/claude"};
  s.nvm = ai_agents::NvmScan::AscendingLast;
  s.not_found = "Claude CLI not found. Install it: https://docs.anthropic.com/en/docs/claude-code";
  return s;
}

// The prompt is the last argument, after "--": "-p" only switches print mode on, and a
// message such as "--dangerously-skip-permissions ..." in its place would be read as an
// option; "--" also ends the list options such as "--allowedTools" take.
void end_with_prompt(std::vector<std::string>& args, const std::string& prompt) {
  args.emplace_back("--");
  args.push_back(prompt);
}

// Runs claude and reads its stream; gives the child's part and the final state.
ai_agents::ChildRun run_claude(const process::Spec& command, ClaudeStreamState& state,
                               const ClaudeEventSink& on_event) {
  return ai_agents::run_json_lines(
      command, "claude", [&](const Json& line) { dispatch_event(line, state, on_event); },
      [&](std::string error) { on_event(StreamEvent::error(std::move(error))); });
}

}  // namespace

std::string find_claude_binary() { return ai_agents::find_program(claude_search()); }

AiAgentAvailability check_cli() { return ai_agents::check_program(find_claude_binary); }

std::vector<std::string> build_agent_args(const AgentStreamRequest& request) {
  auto script = ai_agents::mcp_server_path_string();
  // Describes one MCP server, started with node, which learns the vault's location from its
  // VAULT_PATH variable. The text is passed inline as an argument, so no config file has to be
  // written or removed.
  Json config = {{"mcpServers", {{"velto", {{"args", Json::array({script})}, {"command", "node"},
                                            {"env", {{"VAULT_PATH", request.vault_path}}}}}}}};
  std::string config_text;
  try {
    config_text = json::dump_compact(json::sorted(config));
  } catch (const std::exception& e) {
    // Converted to CommandError so that callers meet the same error type as for a missing program.
    throw CommandError(fmt::format("Failed to serialise MCP config: {}", e.what()));
  }
  // Print mode has nobody to answer permission questions, so file edits are accepted in advance.
  // The strict option keeps the user's other MCP servers out of the run, leaving only the one in
  // `config_text`.
  std::vector<std::string> args{"-p",
                                "--output-format",
                                "stream-json",
                                "--verbose",
                                "--include-partial-messages",
                                "--mcp-config",
                                config_text,
                                "--strict-mcp-config",
                                "--permission-mode",
                                "acceptEdits",
                                "--tools",
                                request.power_user() ? "Read,Edit,MultiEdit,Write,Glob,Grep,LS,Bash"
                                                     : "Read,Edit,MultiEdit,Write,Glob,Grep,LS",
                                "--no-session-persistence"};
  // Listing Bash under "--tools" only makes it available; this second option lets it run without a
  // permission question, which could not be answered here.
  if (request.power_user()) {
    args.emplace_back("--allowedTools");
    args.emplace_back("Bash");
  }
  // An empty prompt is treated as none. The text is added to claude's built-in prompt, whereas
  // `build_chat_args` replaces that prompt.
  if (request.system_prompt && !request.system_prompt->empty()) {
    args.emplace_back("--append-system-prompt");
    args.push_back(*request.system_prompt);
  }
  end_with_prompt(args, request.message);
  return args;
}

process::Spec build_claude_command(const std::string& program, std::vector<std::string> args,
                                   std::optional<std::string> working_folder) {
  process::Spec spec;
  spec.program = program;
  ai_agents::configure_agent_command_environment(spec, program);
  spec.args = std::move(args);
  // Claude Code sets this variable for the processes it starts. Overriding it with no value keeps
  // a run from looking nested when the application itself was started from such a session.
  spec.env_overrides["CLAUDECODE"] = std::nullopt;
  spec.cwd = std::move(working_folder);
  return spec;
}

std::string run_agent_stream(const AgentStreamRequest& request, AgentRunContext& context) {
  // Finding the program and building the arguments can throw, and both happen before the first
  // event is sent.
  auto program = find_claude_binary();
  auto args = build_agent_args(request);
  ClaudeStreamState state;
  auto command = build_claude_command(program, std::move(args), request.vault_path);
  auto run = run_claude(command, state, [&](ClaudeStreamEvent e) {
    // The mapping may yield nothing for an event, and that event is then dropped.
    if (auto mapped = ai_agents::map_claude_event(e)) context.send(std::move(*mapped));
  });
  // A failed exit is reported even after a session id was seen: the session having
  // started says nothing about the run having worked.
  if (!run.status.success())
    context.send(StreamEvent::error(format_failed_claude_exit(run.stderr_text, ai_agents::exit_status_text(run.status))));
  // Sent after a failure as well, so the receiver gets its closing event either way. The returned
  // id is empty if no line carried one.
  context.send(StreamEvent::done());
  return state.session_id;
}

ChatStreamRequest read_chat_stream_request(const Json& v) {
  json::RecordReader r(v, "ChatStreamRequest", {"message", "system_prompt", "session_id"});
  ChatStreamRequest req;
  req.message = r.req_string("message");
  req.system_prompt = r.opt_string("system_prompt");
  req.session_id = r.opt_string("session_id");
  return req;
}

std::vector<std::string> build_chat_args(const ChatStreamRequest& request) {
  std::vector<std::string> args{"-p",        "--output-format", "stream-json", "--verbose",
                                "--include-partial-messages", "--tools", ""};
  if (request.system_prompt && !request.system_prompt->empty()) {
    args.emplace_back("--system-prompt");
    args.push_back(*request.system_prompt);
  }
  // Continues an earlier conversation. Chat runs leave out "--no-session-persistence", which agent
  // runs pass, so their sessions are there to be resumed.
  if (request.session_id) {
    args.emplace_back("--resume");
    args.push_back(*request.session_id);
  }
  end_with_prompt(args, request.message);
  return args;
}

std::string run_chat_stream(const ChatStreamRequest& request, const ClaudeEventSink& on_event) {
  auto program = find_claude_binary();
  ClaudeStreamState state;
  // Chat is not tied to a vault, so no working folder is set.
  auto command = build_claude_command(program, build_chat_args(request), std::nullopt);
  auto run = run_claude(command, state, on_event);
  if (!run.status.success())
    on_event(StreamEvent::error(format_failed_claude_exit(run.stderr_text, ai_agents::exit_status_text(run.status))));
  on_event(StreamEvent::done());
  return state.session_id;
}

void emit_text_delta(const std::string& text, ClaudeStreamState& state, const ClaudeEventSink& on_event) {
  // Empty text is still sent as an event but does not count as emitted; otherwise an empty delta
  // would suppress the full text in a later assistant or result line.
  if (!text.empty()) state.text_emitted = true;
  on_event(StreamEvent::text_delta(text));
}

std::optional<std::string> format_tool_input(const Json& input, const ClaudeStreamState& state,
                                             const std::string& tool_id) {
  // Streamed pieces win over the finished block's input and are returned exactly as received. With
  // no pieces, a non-empty object is written compactly with sorted keys, while `{}` or null gives
  // nothing.
  if (!state.partial_tool_inputs.empty()) {
    auto it = state.partial_tool_inputs.find(tool_id);
    // An empty entry only means that the tool block was opened without input pieces arriving, so
    // the block's own input is used.
    if (it != state.partial_tool_inputs.end() && !it->second.empty()) return it->second;
  }
  if (input.is_object() && !input.empty()) return json::dump_compact(json::sorted(input));
  return std::nullopt;
}

std::optional<std::string> extract_tool_result_text(const Json& line) {
  if (const Json* c = json::find_member(line, "content")) {
    if (c->is_string()) return c->get<std::string>();
    if (c->is_array()) {
      std::vector<std::string> parts;
      // Items without text, such as images, are skipped: text "a", an image and text "b" give "a"
      // and "b" on two lines. If no item has text, "output" is tried below.
      for (const auto& item : *c)
        if (auto t = json::string_member(item, "text")) parts.push_back(*t);
      if (!parts.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < parts.size(); ++i) {
          if (i) joined += '\n';
          joined += parts[i];
        }
        return joined;
      }
    }
  }
  return json::string_member(line, "output");
}

void dispatch_event(const Json& line, ClaudeStreamState& state, const ClaudeEventSink& on_event) {
  auto type = json::string_member(line, "type");
  // Lines without a type are ignored, and so are types not handled below, so a new kind of line
  // does not break the run.
  if (!type) return;
  if (*type == "system") {
    if (json::string_member(line, "subtype") == "init")
      if (auto sid = json::string_member(line, "session_id")) {
        state.session_id = *sid;
        on_event(StreamEvent::init(*sid));
      }
  } else if (*type == "result") {
    std::string sid;
    // A missing or empty id leaves the one from the init line in the state, so the run still
    // returns it; the event itself then carries an empty id.
    if (auto s = json::string_member(line, "session_id"); s && !s->empty()) {
      sid = *s;
      state.session_id = *s;
    }
    std::string text;
    // The result line repeats the answer. Its text is used only when nothing was emitted before,
    // or the user would see the answer twice.
    if (!state.text_emitted)
      if (auto r = json::string_member(line, "result"); r && !r->empty()) {
        text = *r;
        state.text_emitted = true;
      }
    on_event(StreamEvent::result(text, sid));
  } else if (*type == "assistant") {
    const Json* message = json::find_member(line, "message");
    const Json* content = message ? json::find_member(*message, "content") : nullptr;
    if (!content || !content->is_array() || content->empty()) return;
    // Read once before the loop, because `emit_text_delta` sets the flag. With blocks "a" and "b"
    // and nothing streamed, both are sent; testing the live flag would drop "b".
    bool emitted_before = state.text_emitted;
    for (const auto& block : *content) {
      auto btype = json::string_member(block, "type");
      if (btype == "tool_use") {
        auto id = json::string_member(block, "id");
        auto name = json::string_member(block, "name");
        if (!id || !name) continue;
        const Json* input = json::find_member(block, "input");
        // When the tool was already announced from the stream, this is a second start event for
        // the same id, now with its complete input. Receivers have to match them by id.
        on_event(StreamEvent::tool_start(*name, *id, format_tool_input(input ? *input : Json(nullptr), state, *id)));
      } else if (btype == "text" && !emitted_before) {
        if (auto t = json::string_member(block, "text")) emit_text_delta(*t, state, on_event);
      }
    }
  } else if (*type == "tool_result") {
    if (auto id = json::string_member(line, "tool_use_id")) on_event(StreamEvent::tool_done(*id, extract_tool_result_text(line)));
  } else if (*type == "tool_progress") {
    auto name = json::string_member(line, "tool_name");
    auto id = json::string_member(line, "tool_use_id");
    if (name && id) on_event(StreamEvent::tool_start(*name, *id, std::nullopt));
  } else if (*type == "stream_event") {
    const Json* event = json::find_member(line, "event");
    auto etype = event ? json::string_member(*event, "type") : std::nullopt;
    if (!etype) return;
    if (*etype == "content_block_start") {
      const Json* block = json::find_member(*event, "content_block");
      if (!block || json::string_member(*block, "type") != "tool_use") return;
      auto id = json::string_member(*block, "id");
      auto name = json::string_member(*block, "name");
      if (!id || !name) return;
      // Input deltas are matched to a tool through this id alone, since the code reads no id from
      // them.
      state.current_tool_id = *id;
      // `try_emplace` leaves pieces already collected under the same id untouched.
      state.partial_tool_inputs.try_emplace(*id);
      on_event(StreamEvent::tool_start(*name, *id, std::nullopt));
    } else if (*etype == "content_block_delta") {
      const Json* delta = json::find_member(*event, "delta");
      auto dtype = delta ? json::string_member(*delta, "type") : std::nullopt;
      if (!dtype) return;
      if (*dtype == "input_json_delta") {
        auto piece = json::string_member(*delta, "partial_json");
        // Pieces are fragments and need not be valid JSON alone: `{"pa` and `th":1}` are joined
        // here into `{"path":1}`. Pieces that arrive with no tool block open are dropped.
        if (piece && state.current_tool_id) state.partial_tool_inputs[*state.current_tool_id] += *piece;
      } else if (*dtype == "text_delta") {
        if (auto t = json::string_member(*delta, "text")) emit_text_delta(*t, state, on_event);
      } else if (*dtype == "thinking_delta") {
        if (auto t = json::string_member(*delta, "thinking")) on_event(StreamEvent::thinking_delta(*t));
      }
    } else if (*etype == "content_block_stop") {
      // Only the current id is cleared. The collected input stays in the map, because the
      // assistant line that reports the complete call looks it up by id.
      state.current_tool_id.reset();
    }
  }
}

std::string format_failed_claude_exit(std::string_view stderr_text, std::string_view status_text) {
  auto lower = text::ascii_lower(stderr_text);
  // The comparison is on lower-cased text, so "OAuth token has expired" matches through "auth" and
  // gives the login hint instead of the raw output.
  if (lower.find("not logged in") != std::string::npos || lower.find("authentication") != std::string::npos ||
      lower.find("auth") != std::string::npos)
    return "Claude CLI is not authenticated. Run `claude auth login` in your terminal.";
  // Other error output is more telling than the exit status, which is reported only when stderr is
  // empty.
  if (!stderr_text.empty()) return ai_agents::stderr_excerpt(stderr_text);
  return fmt::format("claude exited with status {}", status_text);
}

namespace {
// Constructed during static initialisation, which is what makes "claude_code" known to the
// dispatcher; no other code here refers to this object. Order 0 places it ahead of drivers with
// higher numbers.
const ai_agents::DriverRegistrar driver({.id = "claude_code", .order = 0, .check = check_cli, .run = run_agent_stream});
}  // namespace

}  // namespace velto::claude_cli
