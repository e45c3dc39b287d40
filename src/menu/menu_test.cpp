/*
 * Checks the menu model from three sides: the static tables, the events sent for chosen items, and
 * the enabled state that updates change. The table tests walk menu_bar() and compare it with the
 * id list, so the two cannot drift apart unnoticed. The event tests send through a recording sink
 * and read back names, payloads and target windows. The state tests run JSON through the same
 * chain as a caller would: parse, list the changes, apply them. One test also reads the page's
 * source from disk, so it needs VELTO_SOURCE_DIR to point at the source tree.
 */
#include "menu/menu.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "core/error.h"

namespace velto::menu {
namespace {

// Adding or removing a custom item means updating the count here, and an item that starts disabled
// must also join the set below.
TEST(MenuModel, CustomItemsMatchTheEmittableIdsAndStartStates) {
  std::set<std::string> ids;
  std::set<std::string> disabled;
  for (const auto& m : menu_bar())
    for (const auto& e : m.entries)
      if (e.kind == EntryKind::Custom) {
        // The failed insert is what reveals a duplicate; comparing the finished sets would hide
        // it.
        EXPECT_TRUE(ids.insert(e.id).second) << "duplicate id " << e.id;
        if (!e.enabled_at_start) disabled.insert(e.id);
      }
  std::set<std::string> emittable(custom_menu_event_ids().begin(), custom_menu_event_ids().end());
  EXPECT_EQ(ids, emittable);
  EXPECT_EQ(ids.size(), 48u);
  EXPECT_EQ(disabled, (std::set<std::string>{"edit-find-in-note", "edit-replace-in-note", "edit-toggle-note-list-search",
                                             "note-restore-deleted", "vault-add-remote", "vault-resolve-conflicts"}));
  std::vector<std::string> titles;
  for (const auto& m : menu_bar()) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Velto", "File", "Edit", "View", "Go", "Note", "Vault", "Window"}));
}

// Covers plain letters, stacked modifiers, each punctuation key in the name table, and the empty
// accelerator, which must stay empty.
TEST(MenuModel, AcceleratorsMapCmdToControl) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"CmdOrCtrl+S", "<Control>s"},          {"CmdOrCtrl+Shift+F", "<Control><Shift>f"},
               {"CmdOrCtrl+,", "<Control>comma"},      {"CmdOrCtrl+=", "<Control>equal"},
               {"CmdOrCtrl+-", "<Control>minus"},      {"CmdOrCtrl+\\", "<Control>backslash"},
               {"CmdOrCtrl+Left", "<Control>Left"},    {"CmdOrCtrl+Backspace", "<Control>BackSpace"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(gtk_accelerator(c.in), c.out) << c.in;
}

// Goes over every entry, including those without an accelerator. The expected order is bar order,
// which puts Go before Note.
TEST(MenuModel, WordEditingKeysAreLeftToThePage) {
  std::vector<std::string> owned;
  for (const auto& m : menu_bar())
    for (const auto& e : m.entries)
      if (page_owned_accelerator(e.accelerator)) owned.push_back(e.id);
  EXPECT_EQ(owned, (std::vector<std::string>{"view-go-back", "view-go-forward", "note-delete"}));
  // The match is on the whole string, so adding Shift makes it a different key that the window
  // keeps.
  EXPECT_FALSE(page_owned_accelerator("CmdOrCtrl+Shift+Backspace"));
}

// The bad ids cover wrong case, a trailing space, the empty string and a standard action's name.
// The message must quote the id exactly as given.
TEST(MenuEvents, AliasIsRewrittenAndUnknownIdsAreRefusedAsGiven) {
  lib::RecordingEventSink sink;
  emit_custom_menu_event(sink, "file-quick-open-alias");
  emit_custom_menu_event(sink, "file-save");
  for (std::string bad : {"FILE-SAVE", "file-save ", "", "about"}) {
    try {
      emit_custom_menu_event(sink, bad);
      ADD_FAILURE() << bad;
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()), "Unknown custom menu event: " + bad);
    }
  }
  // Two events for six calls: the four refused ids must have thrown before reaching the sink.
  auto ev = sink.events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].name, "menu-event");
  EXPECT_EQ(ev[0].payload, "file-quick-open");
  EXPECT_EQ(ev[1].payload, "file-save");
}

// A key pressed in one window acts on that window's note and view only; the vault's and
// the app's commands reach every window.
TEST(MenuEvents, WindowScopedIdsGoToTheirWindowOnly) {
  // The sink records an empty window name for an event sent to every window, which is how the
  // checks below tell the two routes apart.
  lib::RecordingEventSink sink;
  const char* scoped[] = {"file-save",          "edit-paste-plain-text", "edit-toggle-raw-editor", "edit-find-in-note",
                          "edit-find-in-vault", "note-delete",           "note-toggle-organized",  "view-toggle-ai-chat",
                          "view-editor-only",   "view-all",              "view-zoom-in",           "view-go-back",
                          "view-reload-window"};
  const char* shared[] = {"app-settings", "file-new-note", "file-quick-open", "view-command-palette", "go-inbox",
                          "vault-pull",   "vault-reload"};
  for (auto id : scoped) emit_custom_menu_event(sink, id, "main");
  for (auto id : shared) emit_custom_menu_event(sink, id, "main");
  emit_custom_menu_event(sink, "file-quick-open-alias", "note-1");
  emit_custom_menu_event(sink, "edit-paste-plain-text");  // no calling window: every window
  auto ev = sink.events();
  // 13 scoped ids, 7 shared ones and the two single calls make 22 events; the checks below then
  // walk them in sending order with one running index.
  ASSERT_EQ(ev.size(), std::size(scoped) + std::size(shared) + 2);
  std::size_t i = 0;
  for (auto id : scoped) {
    EXPECT_EQ(ev[i].payload, id);
    EXPECT_EQ(ev[i++].window, "main") << id;
  }
  for (auto id : shared) {
    EXPECT_EQ(ev[i].payload, id);
    EXPECT_EQ(ev[i++].window, "") << id;
  }
  EXPECT_EQ(ev[i].payload, "file-quick-open");
  EXPECT_EQ(ev[i++].window, "");
  EXPECT_EQ(ev[i].window, "");
  // Every custom id is one or the other, and the scoped set is exactly the listed families.
  std::vector<std::string> all_scoped;
  for (auto id : custom_menu_event_ids())
    if (window_scoped_menu_id(id)) all_scoped.emplace_back(id);
  // The 25 are 7 "edit-" ids, 5 "note-", 3 "view-toggle-", 2 "view-editor-", 3 "view-zoom-" and 2
  // "view-go-", plus the three ids named in full. A new id in one of these families changes the
  // number.
  EXPECT_EQ(all_scoped.size(), 25u);
}

TEST(MenuModel, QuitIsTheOneStandardItemWithAKey) {
  std::vector<std::pair<StandardAction, std::string>> keyed;
  for (const auto& m : menu_bar())
    for (const auto& e : m.entries)
      if (e.kind == EntryKind::Standard && !e.accelerator.empty()) keyed.emplace_back(e.standard, e.accelerator);
  ASSERT_EQ(keyed.size(), 1u);
  EXPECT_EQ(keyed[0].first, StandardAction::Quit);
  EXPECT_EQ(gtk_accelerator(keyed[0].second), "<Control>q");
}

// The steps share one MenuState, so each check also depends on what the earlier updates left
// behind.
TEST(MenuState, UpdatesChangeOnlyTheirGroupsAndNullLeavesThemAlone) {
  MenuState st;
  auto apply = [&](const char* json_text) {
    auto u = menu_state_update_from_json(json::parse(json_text));
    for (const auto& [ids, on] : menu_state_changes(u)) st.set_items_enabled(ids, on);
  };
  apply(R"({"hasActiveNote": false})");
  for (auto id : menu_state_groups()[0]) EXPECT_EQ(st.enabled(id), false) << id;
  // This group was absent from the update, so it keeps its start state, as does the find group on
  // the next line, which starts disabled.
  EXPECT_EQ(st.enabled("vault-commit-push"), true);
  EXPECT_EQ(st.enabled("edit-find-in-note"), false);

  // The unknown member must be ignored rather than refused.
  apply(R"({"hasActiveNote": true, "editorFindEnabled": true, "extra": 1})");
  EXPECT_EQ(st.enabled("edit-find-in-note"), true);
  EXPECT_EQ(st.enabled("edit-replace-in-note"), true);
  EXPECT_EQ(st.enabled("file-save"), true);

  apply(R"({"hasActiveNote": true, "editorFindEnabled": null})");
  EXPECT_EQ(st.enabled("edit-find-in-note"), true);

  // The array form goes by position: the second value, false, is has_modified_files and turns off
  // commit and push; the seventh, false, turns off find in note.
  apply(R"([true, false, true, true, true, true, false])");
  EXPECT_EQ(st.enabled("vault-commit-push"), false);
  EXPECT_EQ(st.enabled("vault-resolve-conflicts"), true);
  EXPECT_EQ(st.enabled("edit-find-in-note"), false);
  // This id is in no state group, so no update can change it.
  EXPECT_EQ(st.enabled("go-inbox"), true);
}

// In turn: the required member missing, null, and of the wrong type; an array that is too short;
// and a number where an optional bool belongs.
TEST(MenuState, MalformedUpdatesAreRefused) {
  for (const char* bad : {R"({})", R"({"hasActiveNote": null})", R"({"hasActiveNote": "yes"})",
                          R"([true, null])", R"({"hasActiveNote": true, "hasConflicts": 1})"}) {
    EXPECT_THROW(menu_state_update_from_json(json::parse(bad)), json::DecodeError) << bad;
  }
}

// The page's command table is the other half of the menu's ids: an id the menu sends that
// the page does not know is a menu item that does nothing, and a page row the menu lacks
// has no item. Read from the page's own source so that neither can drift alone.
std::string read_source(const std::string& relative) {
  // A file that cannot be opened gives an empty string rather than an error, so callers have to
  // check for that.
  std::ifstream in(std::string(VELTO_SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MenuModel, TheMenuAndThePageCommandTableNameTheSameCommands) {
  const std::string table = read_source("web/src/shell/commands/registry.ts");
  ASSERT_FALSE(table.empty());
  std::set<std::string> page;
  // Captures the id in each row('...') call. The leading \b keeps a longer name that merely ends
  // in "row" from matching.
  const std::regex row(R"(\brow\('([a-z0-9-]+)')");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(page.insert((*it)[1]).second) << "listed twice: " << (*it)[1];
  EXPECT_EQ(page.size(), 48u);

  // Both sides start at 48 ids and lose two each, so 46 must match exactly.
  std::set<std::string> menu(custom_menu_event_ids().begin(), custom_menu_event_ids().end());
  // The Cmd+O item goes out as quick open; the list-search item is a page event, not a row.
  menu.erase("file-quick-open-alias");
  // Checking the erase count makes the exception fail once the id is gone, so the list of
  // exceptions cannot go stale.
  ASSERT_EQ(menu.erase("edit-toggle-note-list-search"), 1u);
  // Keyboard-only rows: the editor's own button toggles the outline; favourites have no item.
  for (const char* keyboard_only : {"view-toggle-table-of-contents", "note-toggle-favorite"})
    EXPECT_EQ(page.erase(keyboard_only), 1u) << keyboard_only;
  EXPECT_EQ(page, menu);

  // The page turns the list-search item into its event.
  EXPECT_NE(read_source("web/src/shell/commands/useAppCommands.ts").find("'edit-toggle-note-list-search'"), std::string::npos);
}

}  // namespace
}  // namespace velto::menu
