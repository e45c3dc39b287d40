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
  if (interactive_retry) return ask("-lic");
  return std::nullopt;
}

std::vector<std::string> nvm_candidates_ascending(const std::string& home, std::string_view program) {
  std::vector<stdfs::path> found;
  std::error_code ec;
  stdfs::directory_iterator it(stdfs::path(home) / ".nvm/versions/node", ec);
  if (ec) return {};
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    if (!stdfs::is_directory(it->path(), e2)) continue;
    found.push_back(it->path() / "bin" / std::string(program));
  }
  // std::filesystem::path compares component by component, each by its characters.
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& p : found) out.push_back(p.string());
  return out;
}

std::string find_program(const ProgramSearch& search) {
  if (auto p = which_path(search.name)) return *p;
  for (const auto& shell : process::login_shells()) {
    if (!exists_following_links(shell)) continue;
    if (auto p = command_path_from_shell(shell, search.name)) return *p;
  }
  std::vector<std::string> candidates;
  if (auto home = paths::home_dir()) {
    for (const auto& rel : search.home_relative) candidates.push_back(paths::join(*home, rel));
    candidates.insert(candidates.end(), search.absolute.begin(), search.absolute.end());
    if (search.scan_nvm) {
      auto nvm = nvm_candidates_ascending(*home, search.name);
      candidates.insert(candidates.end(), nvm.begin(), nvm.end());
    }
  }
  if (auto p = find_executable_binary_candidate(candidates, search.label)) return *p;
  throw CommandError(search.not_found);
}

AiAgentAvailability check_program(const std::function<std::string()>& find) {
  AiAgentAvailability a;
  try {
    auto path = find();
    a.installed = true;
    a.version = version_for_binary(path);
  } catch (const CommandError&) {
    a = {};
  }
  return a;
}

std::vector<std::string> standard_home_candidates(std::string_view n) {
  std::string N(n);
  return {".local/bin/" + N,
          ".local/bin/" + N + ".exe",
          "." + N + "/bin/" + N,
          "." + N + "/bin/" + N + ".exe",
          ".local/share/mise/shims/" + N,
          ".local/share/mise/shims/" + N + ".exe",
          ".asdf/shims/" + N,
          ".asdf/shims/" + N + ".exe",
          ".npm-global/bin/" + N,
          ".npm-global/bin/" + N + ".cmd",
          ".npm-global/bin/" + N + ".exe",
          ".npm/bin/" + N,
          ".npm/bin/" + N + ".cmd",
          ".npm/bin/" + N + ".exe",
          ".bun/bin/" + N,
          ".bun/bin/" + N + ".exe",
          ".linuxbrew/bin/" + N,
          "AppData/Roaming/npm/" + N + ".cmd",
          "AppData/Roaming/npm/" + N + ".exe",
          "AppData/Local/pnpm/" + N + ".cmd",
          "AppData/Local/pnpm/" + N + ".exe",
          "scoop/shims/" + N + ".exe"};
}

}  // namespace velto::ai_agents
