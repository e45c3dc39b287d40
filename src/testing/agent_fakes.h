// A temporary world for agent-run tests: a HOME with an active vault, the fake agent
// program (tests/fakes/agents/fake-agent) installed as claude, codex, gemini, opencode
// and pi in a folder at the front of PATH, and an MCP server folder. Everything it
// changes (environment, MCP locator) is put back when it goes away.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ai_agents/events.h"
#include "ai_agents/runtime.h"
#include "testing/temp_home.h"

namespace velto::testing {

class FakeAgents {
 public:
  explicit FakeAgents(const std::string& vault_name = "Vault");
  ~FakeAgents();
  FakeAgents(const FakeAgents&) = delete;
  FakeAgents& operator=(const FakeAgents&) = delete;

  const std::string& home() const { return home_.path(); }
  const std::string& vault() const { return vault_; }
  const std::string& bin_dir() const { return bin_; }
  // The MCP server script the runs name, and the node path they are given.
  std::string mcp_script() const { return mcp_dir_ + "/index.js"; }
  static constexpr const char* kNodePath = "/opt/fake-node/bin/node";

  // Sets an environment variable until the fixture goes away.
  void set_env(const std::string& name, const std::optional<std::string>& value);
  // A fixture file under tests/fakes/agents/fixtures/.
  static std::string fixture(const std::string& name);
  static std::string fake_program();
  // Removes one of the installed programs from the bin folder.
  void uninstall(const std::string& name);
  // Writes vaults.json naming `active` (nothing: no active vault).
  void set_active_vault(const std::optional<std::string>& active);

  // What the last started fake recorded.
  std::vector<std::string> argv() const;  // without the program path
  std::string argv0() const;
  std::map<std::string, std::string> env() const;
  std::string recorded(const std::string& file) const;  // trailing newline removed
  const std::string& record_dir() const { return record_; }

 private:
  TempHome home_;
  std::string vault_, bin_, mcp_dir_, record_;
  std::map<std::string, std::optional<std::string>> saved_env_;
  ai_agents::McpLocator saved_locator_;
};

// Collects the events of a run.
struct EventLog {
  std::vector<ai_agents::AiAgentStreamEvent> events;
  ai_agents::AiAgentEventSink sink() {
    return [this](ai_agents::AiAgentStreamEvent e) { events.push_back(std::move(e)); };
  }
  // "Init,TextDelta,...".
  std::string kinds() const;
};

// Lists the entries of the temporary folder whose name starts with `prefix`.
std::vector<std::string> temp_entries_with_prefix(const std::string& prefix);

}  // namespace velto::testing
