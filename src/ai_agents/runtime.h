// What the five agent drivers share when they run an agent program as a child: the
// prompt, the child's PATH, recognising an installed program and reading its version,
// the MCP server script, private per-run folders, and the loop that reads the child's
// standard output as JSON lines while its standard error drains, waits for it and
// closes the run with the right events. Every running agent child is known, so that
// quitting the application stops them.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_agents/events.h"
#include "core/json.h"
#include "core/process.h"

namespace velto::ai_agents {

// "System instructions:\n{trimmed system prompt}\n\nUser request:\n{message}" when the
// system prompt is not blank, else the message unchanged.
std::string build_prompt(std::string_view message, const std::optional<std::string>& system_prompt);

// One line of a child's standard output: a JSON value, a skip (blank or not JSON), or a
// read error ("Read error: ..."; a line that is not valid UTF-8 is one).
struct LineOutcome {
  enum class Kind { Value, Skip, ReadError } kind = Kind::Skip;
  Json value;
  std::string error;
};
LineOutcome parse_json_line(std::string_view line);

// Sets the child's PATH: the inherited entries, then the program's folder, the usual
// per-user tool folders and the system package folders that are not there yet.
void configure_agent_command_environment(process::Spec& command, const std::string& program);

// The trimmed standard output of `program --version` when it exits with success.
std::optional<std::string> version_for_binary(const std::string& program);

// The first candidate that is an executable regular file; nothing when none exists;
// throws CommandError "{label} binary found at {path} but it is not executable. ..."
// when one exists but none qualifies.
std::optional<std::string> find_executable_binary_candidate(const std::vector<std::string>& candidates,
                                                            std::string_view label);

// Where the vault's MCP server folder and the `node` program are found (the MCP
// module's searches); tests swap it.
struct McpLocator {
  std::function<std::string()> server_dir;  // throws CommandError with the search's text
  std::function<std::string()> node;        // throws CommandError with the search's text
};
McpLocator& mcp_locator();
// "<mcp server folder>/index.js"; the locator's error passes through unchanged.
std::string mcp_server_path_string();
// The path of a usable `node` (for configuration entries that name it by path).
std::string find_node_path();

// A folder made for one run in the system's temporary folder: a fresh name
// ("{prefix}XXXXXX"), created exclusively with mode 0700, removed with its content when
// the object goes away. Throws CommandError "{failure}: {system error}" on failure.
class PrivateRunDir {
 public:
  PrivateRunDir(std::string_view prefix, std::string_view failure);
  ~PrivateRunDir();
  PrivateRunDir(const PrivateRunDir&) = delete;
  PrivateRunDir& operator=(const PrivateRunDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Accepts `folder` as a run's private folder: creates it with mode 0700 when missing;
// an existing one must be a real folder (no link) of this user that nobody else may
// enter. Throws CommandError "{failure}: {reason}" otherwise.
void require_private_folder(const std::string& folder, std::string_view failure);

// "exit status: 2", "signal: 9 (SIGKILL)".
std::string exit_status_text(const process::Result& status);
// The first three lines of a standard-error text ("\r" before "\n" dropped), joined by "\n".
std::string stderr_excerpt(std::string_view stderr_text);
// True when `text` holds anything but white space.
bool has_visible_text(std::string_view text);

// Standard error kept from one agent child: its start and its end, about this many bytes.
inline constexpr std::size_t kAgentStderrCap = 1u << 20;

// The child's part of a run.
struct ChildRun {
  std::string stderr_text;   // capped; empty when unreadable
  process::Result status;    // exit code or signal
};

// Starts `command`, hands each JSON line of its standard output to `on_value` (blank and
// non-JSON lines skipped; an unreadable line goes to `on_read_error` and ends the
// reading, the rest is drained unread), collects standard error while doing so, and
// waits. Throws CommandError with the start-failure texts (label in them).
ChildRun run_json_lines(const process::Spec& command, std::string_view label,
                        const std::function<void(const Json&)>& on_value,
                        const std::function<void(std::string)>& on_read_error);

// What one driver adds to the shared runner.
struct DriverAdapter {
  // The session id a value reports, if any (the last one wins, empty included).
  std::function<std::optional<std::string>(const Json&)> session_id;
  // Sends the events of one value.
  std::function<void(const Json&, AgentRunContext&)> dispatch;
  // The closing Error's text after a failed exit (stderr, status text).
  std::function<std::string(std::string_view, std::string_view)> format_error;
};

// The whole shared run: the lines, then Error on a failed exit, then Completion and Done.
// Gives the last session id seen (empty when none). Start failures throw, with no event.
std::string run_ai_agent_json_stream(const process::Spec& command, std::string_view label,
                                     const DriverAdapter& adapter, AgentRunContext& context);

// Makes a started child one of the agent children for as long as it lives, so that
// `stop_agent_runs` stops it; one started after the stop is killed at once. Keep it
// until the child has been waited for.
class RegisteredChild {
 public:
  explicit RegisteredChild(process::Child* child);
  ~RegisteredChild();
  RegisteredChild(const RegisteredChild&) = delete;
  RegisteredChild& operator=(const RegisteredChild&) = delete;

 private:
  process::Child* child_;
};

// Stops every running agent child (SIGTERM to its process group, SIGKILL after `grace`)
// and waits until their runs have reaped them. Runs started afterwards are stopped at
// once. Called when the application quits.
void stop_agent_runs(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
// Lets runs start again after `stop_agent_runs` (tests only).
void allow_agent_runs_again();
// How many agent children are running now.
std::size_t running_agent_children();

}  // namespace velto::ai_agents
