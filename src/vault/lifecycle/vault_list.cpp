/*
 * Converts the vault list between its JSON file and memory, accepting older shapes on reading and
 * writing a single one. Loading goes from path lookup through bytes and a UTF-8 check to the
 * strict reader; saving goes the other way. Reading may use an existing file in another place,
 * while saving goes to the preferred one. Nothing is cached here, and the failures handled on
 * either path come out as CommandError with a prefix naming the step.
 */
#include "vault/lifecycle/vault_list.h"

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "settings/settings.h"

namespace velto::vault::vault_list {
namespace {
using json::Json;

constexpr const char* kFile = "vaults.json";

VaultEntry entry_from_json(const Json& v) {
  // The key order also fixes the array form: ["A", "/a"] reads as label A, path /a.
  json::RecordReader r(v, "VaultEntry", {"label", "path"});
  return {r.req_string("label"), r.req_string("path")};
}

}  // namespace

VaultList vault_list_from_json(const Json& v) {
  // The older two-member array form has no hidden defaults.
  Json value = v;
  // For example [[], "/b"] becomes [[], "/b", []] before the reader sees it.
  if (value.is_array() && value.size() == 2) value.push_back(Json::array());
  json::RecordReader r(value, "VaultList", {"vaults", "active_vault", "hidden_defaults"});
  VaultList list;
  const Json& vaults = r.require("vaults");
  if (!vaults.is_array()) json::type_mismatch(vaults, "a sequence");
  for (const auto& e : vaults) list.vaults.push_back(entry_from_json(e));
  list.active_vault = r.opt_string("active_vault");
  if (const Json* h = r.get("hidden_defaults")) list.hidden_defaults = json::as_string_list(*h);
  return list;
}

Json to_json(const VaultList& list) {
  Json vaults = Json::array();
  for (const auto& e : list.vaults) {
    Json o = Json::object();
    o["label"] = e.label;
    o["path"] = e.path;
    vaults.push_back(std::move(o));
  }
  Json o = Json::object();
  o["vaults"] = std::move(vaults);
  o["active_vault"] = json::opt(list.active_vault);
  o["hidden_defaults"] = list.hidden_defaults;
  return o;
}

VaultList load_vault_list() {
  auto path = settings::resolve_existing_or_preferred_app_config_path(kFile);
  if (!fs::exists(path)) return {};
  std::error_code ec;
  auto bytes = fs::read_file(path, ec);
  if (ec) fail("Failed to read vault list: {}", fs::error_text(ec));
  if (!text::is_valid_utf8(bytes)) fail("Failed to read vault list: stream did not contain valid UTF-8");
  try {
    // A repeated key, such as two "vaults" lists, is an error rather than one of them being
    // dropped unnoticed.
    return vault_list_from_json(json::parse(bytes, {.reject_duplicate_keys = true}));
  } catch (const std::exception& e) {
    fail("Failed to parse vault list: {}", e.what());
  }
}

void save_vault_list(const VaultList& list) {
  auto path = settings::preferred_app_config_path(kFile);
  if (auto ec = fs::create_dirs(fs::parent(path))) fail("Failed to create config directory: {}", fs::error_text(*ec));
  // The text is complete before the file is touched, so a serialising error leaves the stored list
  // as it was.
  std::string bytes;
  try {
    bytes = json::dump_pretty(to_json(list));
  } catch (const std::exception& e) {
    fail("Failed to serialize vault list: {}", e.what());
  }
  // Replaced whole, so a crash or a full disk never leaves a shortened list.
  if (auto ec = fs::atomic_write(path, bytes)) fail("Failed to write vault list: {}", fs::error_text(*ec));
}

}  // namespace velto::vault::vault_list
