/*
 * Both searches build an ordered list of candidates and take the first that passes a check. For
 * Node the list comes from "which", the login shells and fixed install paths, and each candidate
 * is run until one reports a high enough version. For the server folder it starts with the
 * development path, goes on with places near the running executable and under APPDIR, and ends
 * with system prefixes, each checked for two script files. A search that finds nothing returns its
 * reason as text in Found.
 */
#include "mcp/node_discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/fs.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"

namespace velto::mcp {
namespace stdfs = std::filesystem;
namespace {

// stat follows links, so a dangling link counts as absent, while a folder counts as present.
bool path_exists(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Non-empty trimmed lines of a child's output, decoded leniently.
std::vector<std::string> output_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (auto& line : text::split(text::utf8_lossy(bytes), '\n')) {
    auto t = text::trim(line);
    if (!t.empty()) lines.push_back(std::move(t));
  }
  return lines;
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// A command name as one shell word; plain names stay as they are.
std::string shell_word(const std::string& s) {
  bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+' || c == '/';
  });
  if (plain) return s;
  // Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
  // quote and opens a new string: it's becomes 'it'\''s'.
  return "'" + text::replace_all(s, "'", "'\\''") + "'";
}

std::vector<std::string> fixed_node_paths() {
  std::vector<std::string> list{"/opt/homebrew/bin/node", "/usr/local/bin/node"};
  auto home = paths::home_dir();
  // Without a home folder only the two system-wide paths are left to try.
  if (!home) return list;
  stdfs::path h(*home);
  list.push_back((h / ".local/share/mise/shims" / "node").string());
  list.push_back((h / ".mise" / "shims" / "node").string());
  list.push_back((h / ".asdf" / "shims" / "node").string());
  list.push_back((h / ".volta" / "bin" / "node").string());
  // Every entry, newest-looking name first; one that is not a folder simply has no node.
  for (const auto& v : paths::nvm_version_folders(*home, paths::NameOrder::Descending, false))
    list.push_back(v + "/bin/node");
  return list;
}

// Try one candidate: its path, or why it is not usable.
std::optional<std::string> check_candidate(const std::string& candidate, std::string& error) {
  process::Result r;
  // A program that cannot be started throws SpawnError, while one that ran and failed shows in
  // r.success() below, so the two cases get different messages.
  try {
    process::Spec spec;
    spec.program = candidate;
    spec.args = {"--version"};
    process::Streams streams;
    streams.timeout = kProbeTimeout;
    r = process::run(spec, streams);
  } catch (const process::SpawnError& e) {
    error = fmt::format("Failed to run {} --version: {}", candidate, e.what());
    return std::nullopt;
  }
  if (!r.success()) {
    error = fmt::format("{} --version failed; install Node.js 18+ and make it available on PATH", candidate);
    return std::nullopt;
  }
  auto out = text::trim(text::utf8_lossy(r.out));
  auto major = parse_node_major(out);
  if (!major) {
    error = fmt::format("Cannot parse Node.js version from '{}'", out);
    return std::nullopt;
  }
  if (*major < 18) {
    error = fmt::format("Node.js 18+ is required for Velto MCP tools; found {}", out);
    return std::nullopt;
  }
  return candidate;
}

// The parent folder; nothing for a root or a bare name without folders.
std::optional<stdfs::path> parent_of(const stdfs::path& p) {
  if (!p.has_relative_path()) return std::nullopt;
  auto parent = p.parent_path();
  if (parent.empty() && !p.has_root_path()) return stdfs::path();
  return parent;
}

}  // namespace

// Drops leading v's, cuts at the first dot, drops one plus sign and accepts only digits in what is
// left. "v18.20.4" is cut to "18" and gives 18, while "v18-nightly.0" leaves "18-nightly" and
// gives nothing.
std::optional<unsigned> parse_node_major(const std::string& trimmed) {
  std::string_view s(trimmed);
  while (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  s = s.substr(0, s.find('.'));
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so v fits in 32 bits before the next multiplication and the 64-bit
    // sum cannot wrap. 4294967295 is still accepted, 4294967296 is not.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<unsigned>(v);
}

std::optional<std::string> command_path_from_shell(const std::string& shell, const std::string& command,
                                                   std::chrono::milliseconds timeout) {
  auto r = process::try_run({.program = shell, .args = {"-lc", "command -v " + shell_word(command)}}, {.timeout = timeout});
  if (!r || !r->success()) return std::nullopt;
  // A login profile may print its own text before the answer, so the first line that names
  // something on disk is taken, not simply the first line.
  for (auto& line : output_lines(r->out))
    if (path_exists(line)) return line;
  return std::nullopt;
}

Found find_node() { return try_node_candidates(node_candidates()); }

std::vector<std::string> node_candidates() {
  std::vector<std::string> candidates;
  if (auto r = process::try_run({.program = "which", .args = {"node"}}, {.timeout = kProbeTimeout}); r && r->success())
    for (auto& line : output_lines(r->out)) candidates.push_back(std::move(line));

  // "which" sees only the PATH of this process; a login shell also runs the user's profile, which
  // may add folders to it.
  for (const auto& shell : process::login_shells()) {
    if (!path_exists(shell)) continue;
    if (auto p = command_path_from_shell(shell, "node")) candidates.push_back(*p);
  }

  // Fixed paths that do not exist are dropped here. Left in the list, they would be tried last,
  // and their "Failed to run" message would replace a more useful one such as a version that is
  // too old.
  for (auto& p : fixed_node_paths())
    if (is_regular_file(p)) candidates.push_back(std::move(p));
  return candidates;
}

Found try_node_candidates(const std::vector<std::string>& candidates) {
  Found found;
  if (candidates.empty()) {
    found.error = "node not found in PATH or common install locations";
    return found;
  }
  for (const auto& c : candidates) {
    // A failure does not end the search, so an old Node early in the list does not hide a newer
    // one behind it. Each failure overwrites found.error, which therefore holds the last
    // candidate's reason after the loop and must be cleared on success.
    if (auto ok = check_candidate(c, found.error)) {
      found.path = *ok;
      found.error.clear();
      return found;
    }
  }
  return found;
}

std::vector<std::string> linux_package_mcp_server_dirs(const std::string& prefix) {
  stdfs::path p(prefix);
  return {(p / "Velto" / "mcp-server").string(), (p / "Velto" / "resources" / "mcp-server").string(),
          (p / "lib" / "velto" / "mcp-server").string()};
}

std::string development_mcp_server_dir() {
  // The "src/.." detour leads back to the source root; it stays visible in an error message but
  // disappears from a successful answer, which is made canonical.
  return (stdfs::path(VELTO_SOURCE_DIR) / "src" / ".." / "mcp-server").string();
}

Found mcp_server_dir() { return mcp_server_dir_from(development_mcp_server_dir()); }

Found mcp_server_dir_from(const std::string& development_dir) {
  Found found;
  std::vector<std::string> candidates{development_dir};
  std::error_code ec;
  auto exe = stdfs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    found.error = fmt::format("Cannot find executable: {}", fs::error_text(ec));
    return found;
  }
  // With the executable at /opt/velto/bin/velto, p is /opt/velto/bin and q is /opt/velto. The list
  // then gains /opt/velto/bin/mcp-server, /opt/velto/Resources/mcp-server and the three package
  // folders under /opt/velto.
  if (auto p = parent_of(exe)) {
    candidates.push_back((*p / "mcp-server").string());
    if (auto q = parent_of(*p)) {
      candidates.push_back((*q / "Resources" / "mcp-server").string());
      for (auto& d : linux_package_mcp_server_dirs(q->string())) candidates.push_back(d);
    }
  }
  if (auto appdir = env("APPDIR"))
    candidates.push_back((stdfs::path(*appdir) / "usr" / "lib" / "velto" / "mcp-server").string());
  for (auto& d : linux_package_mcp_server_dirs("/usr/local")) candidates.push_back(d);
  for (auto& d : linux_package_mcp_server_dirs("/usr")) candidates.push_back(d);

  for (const auto& c : candidates) {
    if (is_regular_file(c + "/index.js") && is_regular_file(c + "/ws-bridge.js")) {
      // The scripts were found under c, so c itself is still a usable answer when it cannot be
      // made canonical.
      auto canon = stdfs::canonical(c, ec);
      found.path = ec ? c : canon.string();
      return found;
    }
  }
  std::string list;
  for (const auto& c : candidates) {
    if (!list.empty()) list += ", ";
    list += text::utf8_lossy(c);
  }
  found.error = fmt::format("mcp-server not found. Searched these paths: {}", list);
  return found;
}

}  // namespace velto::mcp
