/*
 * Builds the application's menu bar as plain data and turns a chosen item into a "menu-event" for
 * the page. The table functions produce the entries, menu_bar() joins them once, and MenuState
 * copies each custom item's start state from there. A state update goes from JSON through
 * menu_state_changes() to MenuState::set_items_enabled(), with the caller passing each pair along.
 * Emission is a separate path: it checks the id against a fixed list and does not look at the
 * enabled state. A new custom item therefore needs its id both in a table and in
 * custom_menu_event_ids().
 */
#include "menu/menu.h"

#include "core/error.h"
#include "core/text.h"

namespace velto::menu {
namespace {

// The id is the item's key in MenuState, so it must be unique across the whole bar: two items with
// one id would share one state. With enabled = false the item starts disabled and stays so until a
// state change names its id.
MenuEntry item(std::string label, std::string id, std::string accel = "", bool enabled = true) {
  MenuEntry e;
  e.kind = EntryKind::Custom;
  e.label = std::move(label);
  e.id = std::move(id);
  e.accelerator = std::move(accel);
  e.enabled_at_start = enabled;
  return e;
}
// Leaves the id empty, so a standard action gets no slot in MenuState and cannot go through
// emit_custom_menu_event(), which refuses an empty id.
MenuEntry standard(StandardAction a, std::string label, std::string accel = "") {
  MenuEntry e;
  e.kind = EntryKind::Standard;
  e.standard = a;
  e.label = std::move(label);
  e.accelerator = std::move(accel);
  return e;
}
// Relies on the defaults of MenuEntry, whose kind starts as Separator.
MenuEntry sep() { return MenuEntry{}; }

Menu app_menu() {
  return {"Velto",
          {standard(StandardAction::About, "About Velto"), sep(),
           item("Check for Updates...", "app-check-for-updates"), sep(),
           item("Settings...", "app-settings", "CmdOrCtrl+,"),
           item("Restart Onboarding\u2026", "app-restart-onboarding"), sep(),
           standard(StandardAction::Quit, "Quit", "CmdOrCtrl+Q")}};
}
// An entry holds one accelerator, so the second key for Quick Open needs a second item with its
// own id; emit_custom_menu_event() folds that id back into "file-quick-open".
Menu file_menu() {
  return {"File",
          {item("New Note", "file-new-note", "CmdOrCtrl+N"), item("New Type", "file-new-type"),
           item("Quick Open", "file-quick-open", "CmdOrCtrl+P"),
           item("Quick Open (Cmd+O)", "file-quick-open-alias", "CmdOrCtrl+O"), sep(),
           item("Save", "file-save", "CmdOrCtrl+S")}};
}
// Two items carry CmdOrCtrl+F: find in note and the note list search. Both start disabled and sit
// in different state groups, so an update can enable one and leave the other off.
Menu edit_menu() {
  return {"Edit",
          {standard(StandardAction::Undo, "Undo"), standard(StandardAction::Redo, "Redo"), sep(),
           standard(StandardAction::Cut, "Cut"), standard(StandardAction::Copy, "Copy"),
           standard(StandardAction::Paste, "Paste"),
           item("Paste without Formatting", "edit-paste-plain-text", "CmdOrCtrl+Shift+V"), sep(),
           standard(StandardAction::SelectAll, "Select All"), sep(),
           item("Find in Note", "edit-find-in-note", "CmdOrCtrl+F", false),
           item("Replace in Note", "edit-replace-in-note", "", false),
           item("Find in Vault", "edit-find-in-vault", "CmdOrCtrl+Shift+F"),
           item("Toggle Note List Search", "edit-toggle-note-list-search", "CmdOrCtrl+F", false),
           item("Toggle Diff Mode", "edit-toggle-diff")}};
}
Menu view_menu() {
  return {"View",
          {item("Editor Only", "view-editor-only", "CmdOrCtrl+1"),
           item("Editor + Notes", "view-editor-list", "CmdOrCtrl+2"),
           item("All Panels", "view-all", "CmdOrCtrl+3"), sep(),
           item("Toggle Properties Panel", "view-toggle-properties"), sep(),
           item("Zoom In", "view-zoom-in", "CmdOrCtrl+="), item("Zoom Out", "view-zoom-out", "CmdOrCtrl+-"),
           item("Actual Size", "view-zoom-reset", "CmdOrCtrl+0"), sep(),
           item("Command Palette", "view-command-palette", "CmdOrCtrl+K"), sep(),
           item("Reload Window", "view-reload-window", "CmdOrCtrl+R")}};
}

}  // namespace

// The id prefix decides the routing, not the menu an item sits in: the "go-" ids reach every
// window, while the two "view-go-" ids stay in the window they came from.
Menu build_go_menu() {
  return {"Go",
          {item("All Notes", "go-all-notes"), item("Archived", "go-archived"), item("Changes", "go-changes"),
           item("Inbox", "go-inbox"), sep(), item("Go Back", "view-go-back", "CmdOrCtrl+Left"),
           item("Go Forward", "view-go-forward", "CmdOrCtrl+Right")}};
}
Menu build_note_menu() {
  return {"Note",
          {item("Toggle Organized", "note-toggle-organized", "CmdOrCtrl+E"), item("Archive Note", "note-archive"),
           item("Delete Note", "note-delete", "CmdOrCtrl+Backspace"),
           item("Restore Deleted Note", "note-restore-deleted", "", false), sep(),
           item("Open in New Window", "note-open-in-new-window", "CmdOrCtrl+Shift+O"), sep(),
           item("Toggle Raw Editor", "edit-toggle-raw-editor", "CmdOrCtrl+\\"),
           item("Toggle AI Panel", "view-toggle-ai-chat", "CmdOrCtrl+Shift+L"),
           item("Toggle Backlinks", "view-toggle-backlinks")}};
}
// Add Remote and Resolve Conflicts start disabled and wait for has_no_remote and has_conflicts.
// Commit & Push also has a state group but starts enabled, so it stays usable until an update says
// otherwise.
Menu build_vault_menu() {
  return {"Vault",
          {item("Open Vault\u2026", "vault-open"), item("Remove Vault from List", "vault-remove"),
           item("Restore Getting Started", "vault-restore-getting-started"), sep(),
           item("Add Remote\u2026", "vault-add-remote", "", false), item("Commit & Push", "vault-commit-push"),
           item("Pull from Remote", "vault-pull"), item("Resolve Conflicts", "vault-resolve-conflicts", "", false),
           item("View Pending Changes", "vault-view-changes"), sep(),
           item("Reload Vault", "vault-reload", "CmdOrCtrl+Shift+R"), item("Repair Vault", "vault-repair"),
           item("Set Up External AI Tools\u2026", "vault-install-mcp")}};
}
Menu build_window_menu() {
  return {"Window",
          {standard(StandardAction::Minimize, "Minimize"), standard(StandardAction::Maximize, "Maximize"), sep(),
           standard(StandardAction::CloseWindow, "Close Window")}};
}

// Built on the first call and shared from then on; C++ makes the initialisation of a local static
// thread-safe, and the reference stays valid for the rest of the run.
const std::vector<Menu>& menu_bar() {
  static const std::vector<Menu> bar = {app_menu(),       file_menu(),       edit_menu(),        view_menu(),
                                        build_go_menu(), build_note_menu(), build_vault_menu(), build_window_menu()};
  return bar;
}

// The views point at string literals, so they stay valid without owning anything. An id missing
// here is refused on emission even when a menu shows it.
const std::vector<std::string_view>& custom_menu_event_ids() {
  static const std::vector<std::string_view> ids = {
      "app-settings", "app-check-for-updates", "app-restart-onboarding", "file-new-note", "file-new-type",
      "file-quick-open", "file-quick-open-alias", "file-save", "edit-find-in-note", "edit-replace-in-note",
      "edit-find-in-vault", "edit-paste-plain-text", "edit-toggle-note-list-search", "edit-toggle-raw-editor",
      "edit-toggle-diff", "view-editor-only", "view-editor-list", "view-all", "view-toggle-properties",
      "view-toggle-ai-chat", "view-toggle-backlinks", "view-command-palette", "view-zoom-in", "view-zoom-out",
      "view-zoom-reset", "view-go-back", "view-go-forward", "view-reload-window", "go-all-notes", "go-archived",
      "go-changes", "go-inbox", "note-toggle-organized", "note-archive", "note-delete", "note-open-in-new-window",
      "note-restore-deleted", "vault-open", "vault-remove", "vault-restore-getting-started", "vault-add-remote",
      "vault-commit-push", "vault-pull", "vault-resolve-conflicts", "vault-view-changes", "vault-install-mcp",
      "vault-reload", "vault-repair"};
  return ids;
}

// The position of a group is its meaning: menu_state_changes() finds groups by index, so
// reordering them here without reordering its member list would switch the wrong items. Group 0
// follows has_active_note and groups 1 to 6 follow the optional members.
const std::array<std::vector<std::string_view>, 7>& menu_state_groups() {
  static const std::array<std::vector<std::string_view>, 7> groups = {{
      {"file-save", "note-toggle-organized", "note-archive", "note-delete", "edit-toggle-raw-editor",
       "edit-toggle-diff", "view-toggle-backlinks", "note-open-in-new-window"},
      {"vault-commit-push"},
      {"vault-resolve-conflicts"},
      {"note-restore-deleted"},
      {"vault-add-remote"},
      {"edit-toggle-note-list-search"},
      {"edit-find-in-note", "edit-replace-in-note"},
  }};
  return groups;
}

// The order of the names passed to the reader matters as well as their spelling, since an update
// may also arrive as an array whose values are matched by position.
MenuStateUpdate menu_state_update_from_json(const json::Json& v) {
  json::RecordReader r(v, "MenuStateUpdate",
                       {"hasActiveNote", "hasModifiedFiles", "hasConflicts", "hasRestorableDeletedNote",
                        "hasNoRemote", "noteListSearchEnabled", "editorFindEnabled"});
  MenuStateUpdate u;
  // The one required member: a missing or null value is an error here, while the optional members
  // below read null as absent.
  u.has_active_note = r.req_bool("hasActiveNote");
  u.has_modified_files = r.opt_bool("hasModifiedFiles");
  u.has_conflicts = r.opt_bool("hasConflicts");
  u.has_restorable_deleted_note = r.opt_bool("hasRestorableDeletedNote");
  u.has_no_remote = r.opt_bool("hasNoRemote");
  u.note_list_search_enabled = r.opt_bool("noteListSearchEnabled");
  u.editor_find_enabled = r.opt_bool("editorFindEnabled");
  return u;
}

// Group 0 is in the result for every update, since its member is a plain bool. An update with
// has_active_note = false and editor_find_enabled = true gives two pairs: group 0 with false, then
// group 6 with true.
std::vector<std::pair<std::vector<std::string>, bool>> menu_state_changes(const MenuStateUpdate& u) {
  const auto& g = menu_state_groups();
  auto ids = [&](int i) { return std::vector<std::string>(g[i].begin(), g[i].end()); };
  std::vector<std::pair<std::vector<std::string>, bool>> out;
  out.emplace_back(ids(0), u.has_active_note);
  // Pointers keep the six optionals in group order, so rest[i] belongs to group i + 1.
  const std::optional<bool>* rest[] = {&u.has_modified_files,          &u.has_conflicts,
                                       &u.has_restorable_deleted_note, &u.has_no_remote,
                                       &u.note_list_search_enabled,    &u.editor_find_enabled};
  for (int i = 0; i < 6; ++i)
    if (*rest[i]) out.emplace_back(ids(i + 1), **rest[i]);
  return out;
}

// Prefixes cover whole families, so a new id starting with "edit-" or "note-" becomes
// window-scoped without a change here. The "view-" ids are split finer because
// "view-command-palette" has to reach every window.
bool window_scoped_menu_id(std::string_view id) {
  static constexpr std::string_view prefixes[] = {"edit-", "note-", "view-toggle-", "view-editor-", "view-zoom-", "view-go-"};
  for (auto p : prefixes)
    if (id.starts_with(p)) return true;
  return id == "file-save" || id == "view-all" || id == "view-reload-window";
}

// The id is checked before anything is sent, so a refused id leaves no event behind. The
// comparison is exact: case and trailing spaces count.
void emit_custom_menu_event(lib::EventSink& events, std::string_view id, std::string_view window) {
  bool known = false;
  for (auto k : custom_menu_event_ids())
    if (k == id) known = true;
  if (!known) throw CommandError(fmt::format("Unknown custom menu event: {}", id));
  // Rewritten before the scope test and the send, so the alias is routed as "file-quick-open", and
  // a failure message names the rewritten id.
  std::string out = id == "file-quick-open-alias" ? "file-quick-open" : std::string(id);
  try {
    if (!window.empty() && window_scoped_menu_id(out)) events.emit_to(window, "menu-event", json::Json(out));
    else events.emit("menu-event", json::Json(out));
  } catch (const std::exception& e) {
    throw CommandError(fmt::format("Failed to emit menu-event {}: {}", out, e.what()));
  }
}

// The part after the last "+" is the key and the parts before it are modifiers, kept in their
// given order. "CmdOrCtrl+Shift+F" splits into three parts, gives "<Control><Shift>" and then "f".
// A modifier outside the known names is dropped.
std::string gtk_accelerator(std::string_view accel) {
  if (accel.empty()) return "";
  std::string mods, key;
  auto parts = text::split(accel, '+');
  // "CmdOrCtrl+=" and "CmdOrCtrl+-" split into a trailing empty part for "+"-free keys only;
  // the key is always the last part.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto& p = parts[i];
    if (p == "CmdOrCtrl" || p == "Cmd" || p == "Ctrl") mods += "<Control>";
    else if (p == "Shift") mods += "<Shift>";
    else if (p == "Alt") mods += "<Alt>";
  }
  key = parts.empty() ? "" : std::string(parts.back());
  static const std::map<std::string, std::string, std::less<>> names = {
      {",", "comma"},     {"=", "equal"},      {"-", "minus"},          {"\\", "backslash"},
      {"Left", "Left"},   {"Right", "Right"},  {"Backspace", "BackSpace"}};
  // Punctuation and named keys need their GTK key names, with Backspace spelt "BackSpace"; they
  // must skip the lowering, which would turn "Left" into "left".
  if (auto it = names.find(key); it != names.end()) key = it->second;
  else key = text::ascii_lower(key);
  return mods + key;
}

bool page_owned_accelerator(std::string_view accel) {
  return accel == "CmdOrCtrl+Backspace" || accel == "CmdOrCtrl+Left" || accel == "CmdOrCtrl+Right";
}

// Fills in the full set of keys. Later calls change values but add no ids, so an id absent from
// the tables stays unknown. No lock is needed while the object is still being built.
MenuState::MenuState() {
  for (const auto& m : menu_bar())
    for (const auto& e : m.entries)
      if (e.kind == EntryKind::Custom) enabled_[e.id] = e.enabled_at_start;
}

// The whole list is applied under one lock, so a reader sees the state before or after the call
// but not halfway. The result includes ids that already had the requested state, and a repeated id
// appears as often as it was given.
std::vector<std::string> MenuState::set_items_enabled(const std::vector<std::string>& ids, bool enabled) {
  std::lock_guard<std::mutex> l(mu_);
  std::vector<std::string> found;
  for (const auto& id : ids) {
    auto it = enabled_.find(id);
    if (it == enabled_.end()) continue;
    it->second = enabled;
    found.push_back(id);
  }
  return found;
}

// An empty result means the id is unknown, which differs from false, a known item that is
// disabled.
std::optional<bool> MenuState::enabled(std::string_view id) const {
  std::lock_guard<std::mutex> l(mu_);
  auto it = enabled_.find(id);
  if (it == enabled_.end()) return std::nullopt;
  return it->second;
}

}  // namespace velto::menu
