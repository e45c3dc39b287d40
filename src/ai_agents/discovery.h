// Finding an agent program on the user's machine: `which`, then the user's login shells,
// then the usual install folders (and, for some programs, the Node version-manager
// folders). The search is repeated in full on every call; nothing is cached.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_agents/events.h"
#include "core/process.h"

namespace velto::ai_agents {

// The first line of a successful lookup's output that, trimmed, names an existing path.
std::optional<std::string> path_from_successful_output(const process::Result& output);

// Runs `which NAME` with the application's own environment.
std::optional<std::string> which_path(std::string_view name);

// Where the login shell `shell` ("-lc", "command -v NAME") says the program lives; with
// `interactive_retry` a second try with "-lic". `timeout` bounds each try.
std::optional<std::string> command_path_from_shell(const std::string& shell, std::string_view name,
                                                   bool interactive_retry = false,
                                                   std::optional<std::chrono::milliseconds> timeout = {});


// Where the Node version manager's "<home>/.nvm/versions/node/<version>/bin/<name>"
// candidates come in a search, and in which order of the version folders' names.
enum class NvmScan {
  None,
  AscendingLast,         // after the absolute candidates, oldest-looking name first
  DescendingBeforeHome,  // before the home-relative candidates, newest-looking name first
};

// What differs between the searches of the agent programs.
struct ProgramSearch {
  std::string name;   // "claude"
  std::string label;  // "Claude CLI"
  // Each login shell is asked with "-lc", then, with this, with "-lic".
  bool interactive_shell_retry = false;
  std::optional<std::chrono::milliseconds> shell_timeout;  // bounds each shell lookup
  // Tried before everything else, home folder known or not (pi: folders the environment names).
  std::vector<std::string> leading;
  // Tried only when the home folder is known.
  std::vector<std::string> home_relative;
  std::vector<std::string> absolute;
  NvmScan nvm = NvmScan::None;
  // Tried after everything else, home folder known or not.
  std::vector<std::string> trailing;
  std::string not_found;
};

// The candidates of a search, in the order they are tried.
std::vector<std::string> program_candidates(const ProgramSearch& search);

// which, the login shells, then the candidates. Throws CommandError with the
// not-executable text or the program's not-found text.
std::string find_program(const ProgramSearch& search);

// {installed, version} for a search: not installed when the search fails.
AiAgentAvailability check_program(const std::function<std::string()>& find);

// The home-relative candidates shared by Gemini CLI and opencode.
std::vector<std::string> standard_home_candidates(std::string_view name);

}  // namespace velto::ai_agents
