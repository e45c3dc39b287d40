// Frontmatter, archive, rename, title-sync, view and search commands: each checks its
// inputs with the vault boundary, then hands the work to its module.
#include "commands/expand_tilde.h"
#include "commands/vault/boundary.h"
#include "core/error.h"
#include "frontmatter/ops.h"
#include "vault/edit/frontmatter_file.h"
#include "lib/dispatcher.h"
#include "search/search.h"
#include "settings/settings.h"
#include "vault/edit/rename.h"
#include "vault/edit/title_sync.h"
#include "vault/edit/views.h"

namespace velto::commands::vault {
namespace {
using json::Json;
using lib::CommandRegistrar;
using lib::Context;
namespace v = velto::vault;
namespace fm = velto::frontmatter;

// The value is decoded before the path is looked at, so a malformed value is reported even when
// the note is missing: `[1]` with a path to no file gives the args error, while `1` with that path
// gives "File does not exist". The key is read inside the callback, after the path check has
// passed.
const CommandRegistrar update_frontmatter_cmd("update_frontmatter", [](Context& c) -> Json {
  fm::FrontmatterValue value;
  try {
    value = fm::frontmatter_value_from_json(c.args.value("value"));
  } catch (const json::DecodeError& e) {
    // The decoder's own message is wrapped with the argument and command name, so the caller sees
    // which argument was refused. Other exception types pass through unchanged.
    fail("invalid args `value` for command `update_frontmatter`: {}", e.what());
  }
  // The `false` goes with notes that must already be there: a path to no file fails in the check
  // and the callback does not run. The callback gets the checked path `p`, which must be used for
  // the write instead of the raw argument.
  return with_validated_path(c.args.opt_text("vaultPath"), c.args.text("path"), false,
                             [&](const std::string&, const std::string& p) -> Json {
                               return v::update_frontmatter(p, c.args.text("key"), value);
                             });
});

const CommandRegistrar delete_frontmatter_property_cmd("delete_frontmatter_property", [](Context& c) -> Json {
  return with_validated_path(c.args.opt_text("vaultPath"), c.args.text("path"), false,
                             [&](const std::string&, const std::string& p) -> Json {
                               return v::delete_frontmatter_property(p, c.args.text("key"));
                             });
});

// The whole list is checked before the callback runs, so one missing path in the list stops the
// command before the first note is changed. Doing the check inside the loop would leave the notes
// ahead of the bad path archived.
const CommandRegistrar batch_archive_notes_cmd("batch_archive_notes", [](Context& c) -> Json {
  return with_existing_paths(c.args.opt_text("vaultPath"), c.args.text_list("paths"),
                             [](const std::string&, const std::vector<std::string>& ps) -> Json {
                               for (auto& p : ps) v::update_frontmatter(p, "_archived", fm::FrontmatterValue{true});
                               // The answer is the number of paths handled, so archiving one note
                               // gives 1.
                               return ps.size();
                             });
});

const CommandRegistrar sync_note_title_cmd("sync_note_title", [](Context& c) -> Json {
  return with_validated_path(c.args.opt_text("vaultPath"), c.args.text("path"), false,
                             [](const std::string&, const std::string& p) -> Json {
                               // The caller learns whether the sync produced a title, not the
                               // title itself: an empty optional becomes false.
                               return v::sync_title_on_open(p).has_value();
                             });
});

const CommandRegistrar rename_note_cmd("rename_note", [](Context& c) -> Json {
  // The boundary is kept as an object here because the rename needs the vault root as well as the
  // checked note path, and both must come from the same request. The new title is handed on as
  // given; `oldTitle` may be absent.
  auto b = VaultBoundary::from_request(c.args.opt_text("vaultPath"));
  auto old_path = b.validate_path(c.args.text("oldPath"), false);
  return v::to_json(v::rename_note(b.root, old_path, c.args.text("newTitle"), c.args.opt_text("oldTitle")));
});

const CommandRegistrar rename_note_filename_cmd("rename_note_filename", [](Context& c) -> Json {
  auto b = VaultBoundary::from_request(c.args.opt_text("vaultPath"));
  auto old_path = b.validate_path(c.args.text("oldPath"), false);
  return v::to_json(v::rename_note_filename(b.root, old_path, c.args.text("newFilenameStem")));
});

const CommandRegistrar move_note_to_folder_cmd("move_note_to_folder", [](Context& c) -> Json {
  auto b = VaultBoundary::from_request(c.args.opt_text("vaultPath"));
  auto old_path = b.validate_path(c.args.text("oldPath"), false);
  // The destination goes through the same boundary as the note, so a folder outside the vault
  // throws before the move starts.
  auto folder = b.validate_path(c.args.text("folderPath"), false);
  return v::to_json(v::move_note_to_folder(b.root, old_path, folder));
});

const CommandRegistrar auto_rename_untitled_cmd("auto_rename_untitled", [](Context& c) -> Json {
  auto b = VaultBoundary::from_request(c.args.opt_text("vaultPath"));
  auto note = b.validate_path(c.args.text("notePath"), false);
  auto r = v::auto_rename_untitled(b.root, note);
  // An empty result means that no rename took place, and the caller gets null instead of a rename
  // record.
  return r ? v::to_json(*r) : Json(nullptr);
});

const CommandRegistrar detect_renames_cmd("detect_renames", [](Context& c) -> Json {
  // Starting from an array keeps the answer a list when nothing was renamed: `[]`, where a default
  // Json would be null.
  Json out = Json::array();
  for (auto& r : v::detect_renames(expand_tilde(c.args.text("vaultPath")))) out.push_back(v::to_json(r));
  return out;
});

const CommandRegistrar update_wikilinks_for_renames_cmd("update_wikilinks_for_renames", [](Context& c) -> Json {
  const Json* list = c.args.record("renames");
  std::vector<v::DetectedRename> renames;
  // Without a `renames` argument the list stays empty and the update still runs. The records are
  // decoded before the boundary check, so a malformed record is reported before a wrong vault.
  if (list)
    for (auto& r : *list) renames.push_back(v::detected_rename_from_json(r));
  return with_boundary(c.args.opt_text("vaultPath"), [&](const std::string& vault) -> Json {
    return v::update_wikilinks_for_renames(vault, renames);
  });
});

const CommandRegistrar list_views_cmd("list_views", [](Context& c) -> Json {
  return with_boundary(c.args.opt_text("vaultPath"), [](const std::string& vault) -> Json {
    // A vault without views answers `[]`, for the same reason as in `detect_renames`.
    Json out = Json::array();
    for (auto& f : v::scan_views(vault)) out.push_back(v::to_json(f));
    return out;
  });
});

const CommandRegistrar save_view_cmd("save_view_cmd", [](Context& c) -> Json {
  // The definition is decoded first, so one that cannot be read throws before the file name is
  // checked and before an existing view file could be overwritten.
  auto def = c.args.read_record("definition", v::view_definition_from_json);
  auto filename = c.args.text("filename");
  with_view_file(c.args.opt_text("vaultPath"), filename, [&](const std::string& vault) {
    v::save_view(vault, filename, def);
    // This 0 only gives the callback a value to return; the command itself answers null.
    return 0;
  });
  return nullptr;
});

const CommandRegistrar delete_view_cmd("delete_view_cmd", [](Context& c) -> Json {
  auto filename = c.args.text("filename");
  with_view_file(c.args.opt_text("vaultPath"), filename, [&](const std::string& vault) {
    v::delete_view(vault, filename);
    return 0;
  });
  return nullptr;
});

const CommandRegistrar search_vault_cmd("search_vault", [](Context& c) -> Json {
  search::SearchOptions o;
  o.vault_path = expand_tilde(c.args.text("vaultPath"));
  o.query = c.args.text("query");
  o.mode = c.args.text("mode");
  // A request without a limit gets at most 20 as its limit. Whether gitignored files are hidden
  // comes from the saved settings and cannot be chosen in the request.
  o.limit = c.args.opt_whole("limit").value_or(20);
  o.hide_gitignored_files = settings::hide_gitignored_files();
  return search::to_json(search::search_vault_with_options(o));
});

}  // namespace
}  // namespace velto::commands::vault
