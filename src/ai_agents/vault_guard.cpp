#include "ai_agents/vault_guard.h"

#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/text.h"
#include "settings/settings.h"

namespace velto::ai_agents {
namespace stdfs = std::filesystem;

namespace {

// The active vault named by vaults.json, read afresh. This stands in for the vault
// boundary of the vault commands until that guard can be called from here.
std::optional<std::string> active_vault() {
  auto path = settings::resolve_existing_or_preferred_app_config_path("vaults.json");
  if (!fs::exists(path)) return std::nullopt;
  std::error_code ec;
  auto bytes = fs::read_file(path, ec);
  if (ec) throw CommandError(fmt::format("Failed to read vault list: {}", fs::error_text(ec)));
  json::Json doc;
  try {
    doc = json::parse(bytes);
  } catch (const std::exception& e) {
    throw CommandError(fmt::format("Failed to parse vault list: {}", e.what()));
  }
  const json::Json* active = nullptr;
  if (doc.is_object() && doc.contains("active_vault")) active = &doc["active_vault"];
  if (doc.is_array() && doc.size() >= 2) active = &doc[1];
  if (!active || !active->is_string()) return std::nullopt;
  return active->get<std::string>();
}

struct Root {
  std::string root;
  stdfs::path canonical;
};

Root resolve(const std::string& written) {
  Root r;
  r.root = paths::expand_tilde(written);
  std::error_code ec;
  r.canonical = stdfs::canonical(r.root, ec);
  if (ec || !stdfs::is_directory(r.canonical, ec)) throw CommandError("Active vault is not available");
  return r;
}

}  // namespace

std::string validated_agent_vault_path(const std::string& vault_path) {
  auto listed = active_vault();
  std::optional<Root> active, requested;
  if (listed && !text::trim(*listed).empty()) active = resolve(*listed);
  if (!text::trim(vault_path).empty()) requested = resolve(vault_path);
  if (!active && !requested) throw CommandError("No active vault selected");
  if (active && requested && active->canonical != requested->canonical)
    throw CommandError("Vault path must match the active vault");
  const Root& chosen = requested ? *requested : *active;
  return text::utf8_lossy(chosen.root);
}

}  // namespace velto::ai_agents
