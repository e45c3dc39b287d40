// The MCP server entry "velto" in the configuration files of outside AI tools: register,
// status, snippet and removal. Register and remove are serialised and rewrite each file
// atomically, keeping its mode (one of them may hold the user's tokens).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::mcp {

enum class McpStatus { Installed, NotInstalled };

// "installed" / "not_installed".
const char* to_string(McpStatus status);

// The five configuration files under the home folder, in order; empty without a home.
std::vector<std::string> mcp_config_paths();

// {"args":[index_js],"command":node,"env":{"VAULT_PATH":vault,"WS_UI_PORT":"9711"},"type":"stdio"}
json::Json build_mcp_entry(const std::string& command, const std::string& index_js, const std::string& vault);

// The file's mcpServers.velto, if the file holds one.
std::optional<json::Json> read_registered_mcp_entry(const std::string& path);

// True when the entry's VAULT_PATH and `vault` resolve to the same existing folder.
bool entry_targets_vault(const json::Json& entry, const std::string& vault);

// Writes the entry for an absolute vault path into every file; "registered" or
// "updated". Throws CommandError when Node or the server folder is missing, the path is
// empty or relative, or no file could be written (with each file's reason).
std::string register_mcp(const std::string& vault);

// Installed when some file holds a working entry for this vault. Never fails.
McpStatus check_mcp_status(const std::string& vault);

// The {"mcpServers":{"velto":entry}} text to paste by hand; throws CommandError.
std::string mcp_config_snippet(const std::string& vault);

// Removes the "velto" entry whatever vault it names: "removed" or "already_absent".
// Throws CommandError when entries were found but none could be removed.
std::string remove_mcp();

}  // namespace velto::mcp
