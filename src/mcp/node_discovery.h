// Locating the tools the vault's MCP server needs: a `node` program of major version 18
// or later, and the "mcp-server" folder that holds "index.js" and "ws-bridge.js".
// Both searches start afresh on every call and may block on child processes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velto::mcp {

// The answer of a search: a path, or the message that says why none was found.
struct Found {
  std::optional<std::string> path;
  std::string error;
  bool ok() const { return path.has_value(); }
};

// How long one login shell, "which" or "node --version" may take before it is killed:
// a hung profile must not hold up the bridge lock or the exit.
inline constexpr std::chrono::milliseconds kProbeTimeout{10000};

// The path of a `node` whose major version is at least 18, or the last candidate's
// failure, or "node not found in PATH or common install locations".
Found find_node();

// The candidates `find_node` tries, in order: "which", every existing login shell, then
// the fixed and version-manager folders. Duplicates are kept.
std::vector<std::string> node_candidates();
// The first candidate whose `--version` reports 18 or later, else the last failure.
Found try_node_candidates(const std::vector<std::string>& candidates);

// Where the login shell `shell` says the command lives ("command -v"), if anywhere.
std::optional<std::string> command_path_from_shell(const std::string& shell, const std::string& command,
                                                   std::chrono::milliseconds timeout = kProbeTimeout);

// The folder holding both scripts (canonical), or "mcp-server not found. Searched ...".
Found mcp_server_dir();

// The first folder tried: the source tree's "mcp-server", fixed when the program is built.
std::string development_mcp_server_dir();
// The same search with another first folder.
Found mcp_server_dir_from(const std::string& development_dir);

// The three package folders under a prefix; touches nothing on disk.
std::vector<std::string> linux_package_mcp_server_dirs(const std::string& prefix);

// The major version in a `node --version` answer ("v20.1.0" -> 20), if it is a number.
std::optional<unsigned> parse_node_major(const std::string& trimmed_output);

}  // namespace velto::mcp
