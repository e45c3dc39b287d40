// Note-file commands: read, save, create and compare a note, open a vault file in another
// application, allow a vault in a note window's webview; and the vault list.
#include "commands/vault/asset_scope.h"
#include "commands/vault/boundary.h"
#include "lib/dispatcher.h"
#include "platform/opener.h"
#include "vault/edit/file.h"
#include "vault/lifecycle/vault_list.h"

namespace velto::commands::vault {
namespace {
using json::Json;
using lib::CommandRegistrar;
using lib::Context;
namespace vl = velto::vault::vault_list;

const CommandRegistrar load_vault_list_cmd("load_vault_list", [](Context&) -> Json {
  return vl::to_json(vl::load_vault_list());
});

const CommandRegistrar save_vault_list_cmd("save_vault_list", [](Context& c) -> Json {
  // The list is decoded in full before the save is called, so a malformed list throws and the
  // stored one stays as it was.
  vl::save_vault_list(c.args.read_record("list", vl::vault_list_from_json));
  return nullptr;
});

const CommandRegistrar get_note_content_cmd("get_note_content", [](Context& c) -> Json {
  // A relative path is taken from the vault root, and the read uses the resolved path `p`. The
  // `false` means that the note must exist.
  return with_validated_path(c.args.opt_text("vaultPath"), c.args.text("path"), false,
                             [](const std::string&, const std::string& p) { return velto::vault::get_note_content(p); });
});

const CommandRegistrar save_note_content_cmd("save_note_content", [](Context& c) -> Json {
  auto content = c.args.text("content");
  // With `true` the path may name a note that does not exist yet: saving `new/deep/n.md` into a
  // vault without those folders succeeds. The path must still lie inside the vault.
  with_validated_path(c.args.opt_text("vaultPath"), c.args.text("path"), true,
                      [&](const std::string&, const std::string& p) { velto::vault::save_note_content(p, content); return 0; });
  return nullptr;
});

// Differs from saving in that an existing note is never replaced: the call fails with "File
// already exists", even when the new content is empty.
const CommandRegistrar create_note_content_cmd("create_note_content", [](Context& c) -> Json {
  auto content = c.args.text("content");
  with_validated_path(c.args.opt_text("vaultPath"), c.args.text("path"), true,
                      [&](const std::string&, const std::string& p) { velto::vault::create_note_content(p, content); return 0; });
  return nullptr;
});

const CommandRegistrar validate_note_content_cmd("validate_note_content", [](Context& c) -> Json {
  auto content = c.args.text("content");
  return with_validated_path(c.args.opt_text("vaultPath"), c.args.text("path"), false,
                             [&](const std::string&, const std::string& p) {
                               // The raw bytes are compared, with no line-ending conversion: a
                               // file holding "x\r\n" does not match the content "x\n". A
                               // difference is an ordinary false answer, not an error.
                               return velto::vault::read_existing_note_bytes(p) == content;
                             });
});

const CommandRegistrar open_vault_file_external_cmd("open_vault_file_external", [](Context& c) -> Json {
  // The path is checked before it reaches the platform opener, so a missing file or one outside
  // the vault is not handed to another application.
  with_validated_path(c.args.opt_text("vaultPath"), c.args.text("path"), false,
                      [](const std::string&, const std::string& p) { platform::open_path_with_default_app(p); return 0; });
  return nullptr;
});

const CommandRegistrar sync_vault_asset_scope_for_window_cmd("sync_vault_asset_scope_for_window", [](Context& c) -> Json {
  with_boundary(c.args.opt_text("vaultPath"), [&](const std::string& vault) {
    // The scope belongs to the running app's state, not to the request, so it outlives this call.
    // It is given the root that passed the boundary check, not the raw argument.
    sync_vault_asset_scope(c.app, vault);
    return 0;
  });
  return nullptr;
});

}  // namespace
}  // namespace velto::commands::vault
