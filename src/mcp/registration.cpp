/*
 * Adds, checks and removes the "velto" server entry in a fixed set of JSON configuration files
 * under the user's home folder. Registering first finds Node and the server folder, builds one
 * entry from them and the vault path, and then merges it into each file, leaving the file's other
 * content in place. Trouble with one file is logged and the loop goes on, so a command fails as a
 * whole only when no file could be changed. Registering and removing hold the same mutex while
 * they read and rewrite the files.
 */
#include "mcp/registration.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/text.h"
#include "mcp/node_discovery.h"
#include "mcp/ws_bridge.h"

namespace velto::mcp {
namespace stdfs = std::filesystem;
using json::Json;

namespace {

constexpr const char* kTarget = "velto_lib::mcp";

// Register and remove rewrite the same files; one at a time.
std::mutex& config_files_mutex() {
  static std::mutex m;
  return m;
}

// Tells register_mcp whether to read a present file or start an empty document, and lets
// remove_mcp skip files that are not there.
bool has_metadata(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

// Trouble with a single configuration file. The loops catch it for each file and go on, whereas a
// CommandError leaves the whole command.
struct FileFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a configuration file that exists: its root object.
Json read_config_object(const std::string& path) {
  std::error_code ec;
  auto bytes = fs::read_file(path, ec);
  if (ec) throw FileFailure(fmt::format("Cannot read {}: {}", path, fs::error_text(ec)));
  if (!text::is_valid_utf8(bytes))
    throw FileFailure(fmt::format("Cannot read {}: stream did not contain valid UTF-8", path));
  Json doc;
  try {
    doc = json::parse(bytes);
  } catch (const json::ParseError& e) {
    throw FileFailure(fmt::format("Invalid JSON in {}: {}", path, e.what()));
  }
  if (!doc.is_object()) throw FileFailure("Config is not a JSON object");
  return doc;
}

void write_config(const std::string& path, const Json& doc) {
  // The full text is built before the file is touched, so a failure to serialize leaves the old
  // configuration as it was.
  std::string out;
  try {
    out = json::dump_pretty(json::sorted(doc));
  } catch (const std::exception& e) {
    throw FileFailure(fmt::format("Failed to serialize config: {}", e.what()));
  }
  // A linked configuration (a dotfiles checkout) is replaced at its target and stays linked.
  if (auto ec = fs::atomic_write(fs::link_target(path), out))
    throw FileFailure(fmt::format("Cannot write {}: {}", path, fs::error_text(*ec)));
}

// Logs the failure and also returns its text, which the callers collect for the error they throw
// when no file succeeded.
std::string report(const std::string& path, const std::string& message) {
  log::warn(kTarget, "Failed to update {}: {}", path, message);
  return fmt::format("Failed to update {}: {}", path, message);
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// The path must be absolute because the entry is later used by other programs, whose working
// folder may differ. The blank check has to come first: it ensures that front() has a character to
// read.
void require_usable_vault_path(const std::string& vault, std::string_view action) {
  if (text::trim(vault).empty()) throw CommandError(fmt::format("Cannot {}: the vault path is empty", action));
  if (vault.front() != '/')
    throw CommandError(fmt::format("Cannot {}: the vault path {} is not absolute", action, vault));
}

// The entry for this machine: Node, the server's index.js and the vault.
Json entry_for(const std::string& vault, std::string_view node_failure_prefix) {
  auto node = find_node();
  if (!node.ok()) throw CommandError(fmt::format("{}{}", node_failure_prefix, node.error));
  auto dir = mcp_server_dir();
  if (!dir.ok()) throw CommandError(dir.error);
  return build_mcp_entry(text::utf8_lossy(*node.path),
                         text::utf8_lossy((stdfs::path(*dir.path) / "index.js").string()), vault);
}

}  // namespace

const char* to_string(McpStatus status) {
  return status == McpStatus::Installed ? "installed" : "not_installed";
}

std::vector<std::string> mcp_config_paths() {
  auto home = paths::home_dir();
  if (!home) return {};
  stdfs::path h(*home);
  return {(h / ".claude.json").string(), (h / ".claude" / "mcp.json").string(),
          (h / ".gemini" / "settings.json").string(), (h / ".cursor" / "mcp.json").string(),
          (h / ".config" / "mcp" / "mcp.json").string()};
}

Json build_mcp_entry(const std::string& command, const std::string& index_js, const std::string& vault) {
  Json entry = Json::object();
  entry["args"] = Json::array({index_js});
  entry["command"] = command;
  entry["env"] = Json{{"VAULT_PATH", vault}, {"WS_UI_PORT", kWsUiPort}};
  entry["type"] = "stdio";
  return entry;
}

// A missing, unreadable or malformed file gives the same empty answer as a file without the entry,
// so one bad file does not stop a status check from looking at the next.
std::optional<Json> read_registered_mcp_entry(const std::string& path) {
  try {
    auto doc = read_config_object(path);
    auto servers = doc.find("mcpServers");
    if (servers == doc.end() || !servers->is_object()) return std::nullopt;
    auto entry = servers->find("velto");
    if (entry == servers->end()) return std::nullopt;
    return *entry;
  } catch (const FileFailure&) {
    return std::nullopt;
  }
}

bool entry_targets_vault(const Json& entry, const std::string& vault) {
  if (!entry.is_object()) return false;
  auto env = entry.find("env");
  if (env == entry.end() || !env->is_object()) return false;
  auto vp = env->find("VAULT_PATH");
  if (vp == env->end() || !vp->is_string()) return false;
  // Comparing canonical paths makes links and extra slashes irrelevant. A folder that does not
  // exist has no canonical path, so it does not match even when both texts are equal.
  std::error_code ec1, ec2;
  auto a = stdfs::canonical(vault, ec1);
  auto b = stdfs::canonical(vp->get<std::string>(), ec2);
  return !ec1 && !ec2 && a == b;
}

std::string register_mcp(const std::string& vault) {
  require_usable_vault_path(vault, "register MCP tools");
  // Built before the lock is taken, because the search may wait on child processes, and before a
  // file is touched, so that a missing Node changes nothing.
  Json entry = entry_for(vault, "Node.js 18+ is required on PATH before Velto can register MCP tools: ");
  std::lock_guard lock(config_files_mutex());
  std::string answer = "registered";
  std::vector<std::string> failures;
  int written = 0;
  for (const auto& path : mcp_config_paths()) {
    try {
      auto dir = fs::parent(path);
      if (auto ec = fs::create_dirs(dir))
        throw FileFailure(fmt::format("Cannot create dir {}: {}", dir, fs::error_text(*ec)));
      // A present file that cannot be read or parsed throws here, before write_config, so it is
      // left alone and not replaced by a new document holding only this entry.
      Json doc = has_metadata(path) ? read_config_object(path) : Json::object();
      if (!doc.contains("mcpServers")) doc["mcpServers"] = Json::object();
      // A reference into doc, so setting "velto" changes the document itself and keeps the other
      // servers beside it.
      auto& servers = doc["mcpServers"];
      if (!servers.is_object()) throw FileFailure("mcpServers is not a JSON object");
      bool had = servers.contains("velto");
      servers["velto"] = entry;
      write_config(path, doc);
      ++written;
      // Set only after the write, so a file that held an entry but could not be written does not
      // turn the answer into "updated". One replaced entry is enough, even if the other files got
      // theirs for the first time.
      if (had) answer = "updated";
    } catch (const FileFailure& e) {
      failures.push_back(report(path, e.what()));
    }
  }
  // One written file counts as success: with three files written and two failed, the caller gets
  // the normal answer and the two failures appear only in the log.
  if (written == 0 && !failures.empty())
    throw CommandError(fmt::format("Failed to register MCP tools: {}", join(failures, "; ")));
  return answer;
}

// One file whose entry passes every test is enough. The tests follow what build_mcp_entry writes,
// so a change to the entry's shape there needs the same change here, or fresh registrations would
// be reported as not installed.
McpStatus check_mcp_status(const std::string& vault) {
  for (const auto& path : mcp_config_paths()) {
    auto entry = read_registered_mcp_entry(path);
    if (!entry || !entry->is_object()) continue;
    auto type = entry->find("type");
    if (type == entry->end() || *type != "stdio") continue;
    auto args = entry->find("args");
    if (args == entry->end() || !args->is_array() || args->empty() || !(*args)[0].is_string()) continue;
    // The script must still exist, so an entry left behind after the server folder was moved or
    // deleted does not count.
    if (!has_metadata((*args)[0].get<std::string>())) continue;
    auto env = entry->find("env");
    if (env == entry->end() || !env->is_object()) continue;
    auto port = env->find("WS_UI_PORT");
    if (port == env->end() || *port != kWsUiPort) continue;
    if (entry_targets_vault(*entry, vault)) return McpStatus::Installed;
  }
  return McpStatus::NotInstalled;
}

// Returns the entry that register_mcp would write, wrapped as a whole document. It touches no
// configuration file and therefore takes no lock.
std::string mcp_config_snippet(const std::string& vault) {
  require_usable_vault_path(vault, "build MCP config");
  Json entry = entry_for(vault, "Node.js 18+ is required on PATH before Velto can build MCP config: ");
  Json doc = Json{{"mcpServers", Json{{"velto", entry}}}};
  try {
    return json::dump_pretty(json::sorted(doc));
  } catch (const std::exception& e) {
    throw CommandError(fmt::format("Failed to serialize MCP config snippet: {}", e.what()));
  }
}

std::string remove_mcp() {
  std::lock_guard lock(config_files_mutex());
  bool removed = false;
  std::vector<std::string> failures;  // files that held an entry which could not be removed
  for (const auto& path : mcp_config_paths()) {
    if (!has_metadata(path)) continue;
    // Becomes true only once the entry was found. A file that fails before that point may have
    // nothing to remove, so its failure is logged but cannot make the command fail.
    bool held_entry = false;
    try {
      Json doc = read_config_object(path);
      auto servers = doc.find("mcpServers");
      if (servers == doc.end()) continue;
      if (!servers->is_object()) throw FileFailure("mcpServers is not a JSON object");
      // erase returns how many keys it removed; with 0 the file is not rewritten.
      if (servers->erase("velto") == 0) continue;
      held_entry = true;
      // Drops the key when "velto" was its last server. An "mcpServers" that was already empty
      // stays, because the line above has moved on by then.
      if (servers->empty()) doc.erase("mcpServers");
      write_config(path, doc);
      removed = true;
    } catch (const FileFailure& e) {
      auto line = report(path, e.what());
      if (held_entry) failures.push_back(line);
    }
  }
  // A removal in one file outweighs failures in others: with one entry removed and one stuck, the
  // answer is "removed" and the stuck one is only logged.
  if (!removed && !failures.empty())
    throw CommandError(fmt::format("Failed to remove MCP tools: {}", join(failures, "; ")));
  return removed ? "removed" : "already_absent";
}

}  // namespace velto::mcp
