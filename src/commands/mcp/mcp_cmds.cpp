// The MCP commands: registration in outside tools' configurations, its status and
// snippet, and the websocket-bridge sync for the selected vault.
#include "commands/expand_tilde.h"
#include "core/error.h"
#include "core/text.h"
#include "lib/dispatcher.h"
#include "mcp/registration.h"
#include "mcp/ws_bridge.h"

namespace velto::commands::mcp {
namespace {
using json::Json;
using lib::CommandRegistrar;
using lib::Context;

const CommandRegistrar register_mcp_tools_cmd("register_mcp_tools", [](Context& c) -> Json {
  return velto::mcp::register_mcp(expand_tilde(c.args.text("vaultPath")));
});

const CommandRegistrar check_mcp_status_cmd("check_mcp_status", [](Context& c) -> Json {
  // The status is answered in its text form rather than as a record.
  return velto::mcp::to_string(velto::mcp::check_mcp_status(expand_tilde(c.args.text("vaultPath"))));
});

const CommandRegistrar get_mcp_config_snippet_cmd("get_mcp_config_snippet", [](Context& c) -> Json {
  return velto::mcp::mcp_config_snippet(expand_tilde(c.args.text("vaultPath")));
});

const CommandRegistrar remove_mcp_tools_cmd("remove_mcp_tools", [](Context&) -> Json {
  return velto::mcp::remove_mcp();
});

const CommandRegistrar sync_mcp_bridge_vault_cmd("sync_mcp_bridge_vault", [](Context& c) -> Json {
  // Stays empty when `vaultPath` is absent or blank, which tells the sync that no vault is
  // selected.
  std::optional<std::string> vault;
  if (auto given = c.args.opt_text("vaultPath")) {
    // Trimming comes before expansion because the tilde counts only as the first character: "
    // ~/notes " must become "~/notes" before it can be expanded. A value of spaces alone ends up
    // the same as no value.
    auto trimmed = text::trim(*given);
    if (!trimmed.empty()) vault = expand_tilde(trimmed);
  }
  auto r = velto::mcp::sync_ws_bridge_for_vault(c.app, vault);
  // The result carries a text for both outcomes; `ok` alone decides whether it is answered as a
  // value or thrown as the command's error.
  if (!r.ok) throw CommandError(r.text);
  return r.text;
});

}  // namespace
}  // namespace velto::commands::mcp
