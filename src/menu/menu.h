// The application menu as a platform-neutral model: the eight menus with their custom
// items (label, id, accelerator, enabled state), the ids that may be emitted as
// "menu-event", the menu-state groups the front-end switches, and the emit path
// shared by clicks, accelerators and `trigger_menu_command`.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "lib/events.h"

namespace velto::menu {

enum class EntryKind { Custom, Standard, Separator };

// The standard actions a Linux build keeps (the macOS-only ones are dropped).
enum class StandardAction { None, About, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize, Maximize, CloseWindow };

struct MenuEntry {
  EntryKind kind = EntryKind::Separator;
  std::string label;        // custom items only
  std::string id;           // custom items only
  // "CmdOrCtrl+S" form; empty when none. Of the standard items only Quit has one here: the
  // editing ones are the page's own keys, and the window ones have none on this platform.
  std::string accelerator;
  bool enabled_at_start = true;
  StandardAction standard = StandardAction::None;
};

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;
};

// The eight menus in bar order: Velto, File, Edit, View, Go, Note, Vault, Window.
const std::vector<Menu>& menu_bar();
Menu build_go_menu();
Menu build_note_menu();
Menu build_vault_menu();
Menu build_window_menu();

// The 48 ids that may be emitted, in scan order.
const std::vector<std::string_view>& custom_menu_event_ids();

// The members of a menu-state update; absent optionals leave their group alone.
struct MenuStateUpdate {
  bool has_active_note = true;
  std::optional<bool> has_modified_files;
  std::optional<bool> has_conflicts;
  std::optional<bool> has_restorable_deleted_note;
  std::optional<bool> has_no_remote;
  std::optional<bool> note_list_search_enabled;
  std::optional<bool> editor_find_enabled;
};

// Reads `MenuStateUpdate` from an object (unknown keys ignored) or a 7-element array;
// throws json::DecodeError with the reader's message.
MenuStateUpdate menu_state_update_from_json(const json::Json& v);

// The seven groups, in member order; the member's value becomes every item's state.
const std::array<std::vector<std::string_view>, 7>& menu_state_groups();

// (ids, enabled) pairs that applying `update` sets, in the order they are applied.
std::vector<std::pair<std::vector<std::string>, bool>> menu_state_changes(const MenuStateUpdate& update);

// Ids that act on what one window shows (its note, its editor, its layout, its zoom): sent
// to every window, a key pressed in the main window would also paste into, save or switch
// the note open in a note window. The rest (settings, vault, sync) go to every window.
bool window_scoped_menu_id(std::string_view id);

// Emits "menu-event" for a custom id ("file-quick-open-alias" goes out as
// "file-quick-open"); throws CommandError "Unknown custom menu event: {}" otherwise.
// `window` names the window the command came from (its accelerator, its menu bar, its
// `trigger_menu_command`): a window-scoped id goes to that window alone. Without one (a
// headless caller) every id goes to every window.
void emit_custom_menu_event(lib::EventSink& events, std::string_view id, std::string_view window = {});

// Converts "CmdOrCtrl+Shift+F" to the GTK accelerator form "<Control><Shift>f".
std::string gtk_accelerator(std::string_view accelerator);

// Keys a text field needs (delete a word, move by word): the window's accelerators leave
// them to the page, which runs the command itself outside a field. The menu still shows them.
bool page_owned_accelerator(std::string_view accelerator);

// The enabled state of every custom item: starts as in the tables, then follows the
// updates. The desktop shell mirrors it onto its widgets.
class MenuState {
 public:
  MenuState();
  // Returns the ids that were found (unknown ids are skipped).
  std::vector<std::string> set_items_enabled(const std::vector<std::string>& ids, bool enabled);
  std::optional<bool> enabled(std::string_view id) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, bool, std::less<>> enabled_;
};

}  // namespace velto::menu
