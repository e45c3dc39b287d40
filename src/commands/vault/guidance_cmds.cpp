// The agent guidance status of a vault folder and its restore (missing, empty or
// recognised guidance files rewritten; the user's own files never touched).
#include "commands/expand_tilde.h"
#include "lib/dispatcher.h"
#include "vault/lifecycle/config_seed.h"

namespace velto::commands::vault {
namespace {
using json::Json;
using lib::CommandRegistrar;
using lib::Context;
namespace cs = velto::vault::config_seed;

const CommandRegistrar get_vault_ai_guidance_status_cmd("get_vault_ai_guidance_status", [](Context& c) -> Json {
  return cs::to_json(cs::build_ai_guidance_status(expand_tilde(c.args.text("vaultPath"))));
});

const CommandRegistrar restore_vault_ai_guidance_cmd("restore_vault_ai_guidance", [](Context& c) -> Json {
  auto vault = expand_tilde(c.args.text("vaultPath"));
  cs::sync_all_ai_guidance_files(vault);
  return cs::to_json(cs::build_ai_guidance_status(vault));
});

}  // namespace
}  // namespace velto::commands::vault
