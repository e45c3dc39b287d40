/*
 * Locates an agent program by asking progressively more expensive or less certain sources and
 * stopping at the first path found. `find_program` drives the search: it runs `which`, then each
 * login shell, and only then builds the candidate list from the caller's `ProgramSearch`. Lookup
 * output passes through one filter that accepts existing paths only. `check_program` wraps such a
 * search and turns its failure into a "not installed" answer.
 */
#include "ai_agents/discovery.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include <fmt/format.h>

#include "ai_agents/runtime.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"

namespace velto::ai_agents {
namespace stdfs = std::filesystem;

namespace {

// `stat` follows links, so a link whose target is gone counts as missing. Execute permission is
// not looked at here.
bool exists_following_links(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

std::optional<process::Result> run_lookup(const process::Spec& spec, std::optional<std::chrono::milliseconds> timeout) {
  return process::try_run(spec, {.timeout = timeout, .stderr_cap = 64 * 1024});
}

}  // namespace

std::optional<std::string> path_from_successful_output(const process::Result& output) {
  if (!output.success()) return std::nullopt;
  auto text_out = text::utf8_lossy(output.out);
  for (auto& line : text::split(text_out, '\n')) {
    auto t = text::trim(line);
    if (t.empty()) continue;
    // Shell startup files may print text of their own. For "Welcome" followed by
    // "/usr/bin/claude", the first line names no existing path and is passed over.
    if (exists_following_links(t)) return t;
  }
  return std::nullopt;
}

std::optional<std::string> which_path(std::string_view name) {
  auto r = run_lookup({.program = "which", .args = {std::string(name)}}, std::nullopt);
  return r ? path_from_successful_output(*r) : std::nullopt;
}

std::optional<std::string> command_path_from_shell(const std::string& shell, std::string_view name,
                                                   bool interactive_retry,
                                                   std::optional<std::chrono::milliseconds> timeout) {
  auto ask = [&](const char* flag) -> std::optional<std::string> {
    auto r = run_lookup({.program = shell, .args = {flag, fmt::format("command -v {}", name)}}, timeout);
    return r ? path_from_successful_output(*r) : std::nullopt;
  };
  if (auto p = ask("-lc")) return p;
  // An interactive shell also reads startup files such as .bashrc or .zshrc, where PATH is often
  // extended, so it can find what "-lc" missed.
  if (interactive_retry) return ask("-lic");
  return std::nullopt;
}

std::vector<std::string> program_candidates(const ProgramSearch& search) {
  std::vector<std::string> candidates = search.leading;
  auto add_nvm = [&](const std::string& home, paths::NameOrder order) {
    for (const auto& v : paths::nvm_version_folders(home, order, true)) candidates.push_back(v + "/bin/" + search.name);
  };
  // Without a home folder only the leading and trailing lists remain; the absolute paths are left
  // out too.
  if (auto home = paths::home_dir()) {
    if (search.nvm == NvmScan::DescendingBeforeHome) add_nvm(*home, paths::NameOrder::Descending);
    for (const auto& rel : search.home_relative) candidates.push_back(paths::join(*home, rel));
    candidates.insert(candidates.end(), search.absolute.begin(), search.absolute.end());
    if (search.nvm == NvmScan::AscendingLast) add_nvm(*home, paths::NameOrder::Ascending);
  }
  candidates.insert(candidates.end(), search.trailing.begin(), search.trailing.end());
  return candidates;
}

std::string find_program(const ProgramSearch& search) {
  if (auto p = which_path(search.name)) return *p;
  for (const auto& shell : process::login_shells()) {
    if (!exists_following_links(shell)) continue;
    if (auto p = command_path_from_shell(shell, search.name, search.interactive_shell_retry, search.shell_timeout))
      return *p;
  }
  if (auto p = find_executable_binary_candidate(program_candidates(search), search.label)) return *p;
  throw CommandError(search.not_found);
}

AiAgentAvailability check_program(const std::function<std::string()>& find) {
  AiAgentAvailability a;
  try {
    auto path = find();
    a.installed = true;
    a.version = version_for_binary(path);
  } catch (const CommandError&) {
    // `installed` is already true if the version lookup is what threw, so the whole answer is
    // reset.
    a = {};
  }
  return a;
}

std::vector<std::string> standard_home_candidates(std::string_view n) {
  std::string N(n);
  return {".local/bin/" + N,   "." + N + "/bin/" + N, ".local/share/mise/shims/" + N, ".asdf/shims/" + N,
          ".npm-global/bin/" + N, ".npm/bin/" + N,      ".bun/bin/" + N,                 ".linuxbrew/bin/" + N};
}

}  // namespace velto::ai_agents
