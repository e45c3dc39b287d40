// Vault editing commands: images and attachments, permanent deletion, folders and the
// file watcher. Each checks its inputs with the vault boundary, then hands the work on.
#include <sys/stat.h>

#include <filesystem>

#include "commands/vault/asset_scope.h"
#include "commands/vault/boundary.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "lib/dispatcher.h"
#include "vault/model/filename_rules.h"
#include "vault/edit/folders.h"
#include "vault/edit/image.h"
#include "vault/edit/trash.h"
#include "vault_watcher/watcher.h"

namespace velto::commands::vault {
namespace {
using json::Json;
using lib::CommandRegistrar;
using lib::Context;
namespace v = velto::vault;


// Starts from an explicit array so that an empty list is answered as [] and not as null.
Json to_json(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (auto& s : list) out.push_back(s);
  return out;
}

// Stores through `work(vault)` and then lets the webview load the new file.
template <class F>
Json store_in_vault(Context& c, F&& work) {
  // The order matters: the vault joins the asset scope only after `work` has stored the file, so a
  // failed store leaves the scope unchanged. The answer is the path that `work` returned.
  return with_boundary(c.args.opt_text("vaultPath"), [&](const std::string& vault) -> Json {
    std::string path = work(vault);
    sync_vault_asset_scope(c.app, vault);
    return path;
  });
}

const CommandRegistrar save_image_cmd("save_image", [](Context& c) -> Json {
  return store_in_vault(c, [&](const std::string& vault) {
    return v::save_image(vault, c.args.text("filename"), c.args.text("data"));
  });
});

const CommandRegistrar save_attachment_cmd("save_attachment", [](Context& c) -> Json {
  return store_in_vault(c, [&](const std::string& vault) {
    return v::save_attachment(vault, c.args.text("filename"), c.args.text("data"));
  });
});

// Takes the path of a file on disk, where save_image takes the content itself in `data`; both
// share the scope step in store_in_vault.
const CommandRegistrar copy_image_cmd("copy_image_to_vault", [](Context& c) -> Json {
  return store_in_vault(c, [&](const std::string& vault) {
    return v::copy_image_to_vault(vault, c.args.text("sourcePath"));
  });
});

const CommandRegistrar copy_attachment_cmd("copy_attachment_to_vault", [](Context& c) -> Json {
  return store_in_vault(c, [&](const std::string& vault) {
    return v::copy_attachment_to_vault(vault, c.args.text("sourcePath"));
  });
});

const CommandRegistrar delete_note_cmd("delete_note", [](Context& c) -> Json {
  // No vault is read from the arguments, so the boundary is built from an empty request. The path
  // is checked in read mode (the `false`), and the deletion uses the resolved path, not the text
  // the caller sent.
  return with_validated_path(std::nullopt, c.args.text("path"), false,
                             [](const std::string&, const std::string& p) -> Json { return v::delete_note(p); });
});

const CommandRegistrar batch_delete_notes_cmd("batch_delete_notes", [](Context& c) -> Json {
  // The whole list is validated before the first deletion, so a path that is refused stops the
  // batch with all notes still in place. Unlike the async command below, this one takes no
  // `vaultPath`.
  return with_existing_paths(std::nullopt, c.args.text_list("paths"),
                             [](const std::string&, const std::vector<std::string>& ps) -> Json {
                               return to_json(v::batch_delete_notes(ps));
                             });
});

// Runs on the worker pool already; the paths are all checked before anything goes.
const CommandRegistrar batch_delete_notes_async_cmd("batch_delete_notes_async", [](Context& c) -> Json {
  return with_existing_paths(c.args.opt_text("vaultPath"), c.args.text_list("paths"),
                             [](const std::string&, const std::vector<std::string>& ps) -> Json {
                               return to_json(v::batch_delete_notes(ps));
                             });
});

const CommandRegistrar create_vault_folder_cmd("create_vault_folder", [](Context& c) -> Json {
  // Hands over the boundary object itself, where delete and rename pass only the vault's root.
  // `parentPath` may be left out.
  return v::create_folder(VaultBoundary::from_request(c.args.opt_text("vaultPath")), c.args.text("folderName"),
                          c.args.opt_text("parentPath"));
});

const CommandRegistrar delete_vault_folder_cmd("delete_vault_folder", [](Context& c) -> Json {
  return with_boundary(c.args.opt_text("vaultPath"), [&](const std::string& vault) -> Json {
    // with_boundary resolves only the vault; `folderPath` goes on as given, so any check on it
    // belongs to delete_folder.
    return v::delete_folder(vault, c.args.text("folderPath"));
  });
});

const CommandRegistrar rename_vault_folder_cmd("rename_vault_folder", [](Context& c) -> Json {
  return with_boundary(c.args.opt_text("vaultPath"), [&](const std::string& vault) -> Json {
    auto r = v::rename_folder(vault, c.args.text("folderPath"), c.args.text("newName"));
    Json out = Json::object();
    // The answer's keys are snake_case although the arguments are camelCase; callers read them by
    // these names, so both must change together.
    out["old_path"] = r.old_path;
    out["new_path"] = r.new_path;
    return out;
  });
});

const CommandRegistrar start_vault_watcher_cmd("start_vault_watcher", [](Context& c) -> Json {
  // The watcher is tied to the app state: start and stop both receive it, and stop needs no path.
  // The `path` argument is required here and does not go through the boundary wrappers.
  vault_watcher::start(c.app, c.args.text("path"));
  return nullptr;
});

const CommandRegistrar stop_vault_watcher_cmd("stop_vault_watcher", [](Context& c) -> Json {
  vault_watcher::stop(c.app);
  return nullptr;
});

}  // namespace
}  // namespace velto::commands::vault
