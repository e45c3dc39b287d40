#include "menu/menu.h"

#include <set>

#include <gtest/gtest.h>

#include "core/error.h"

namespace velto::menu {
namespace {

TEST(MenuModel, CustomItemsMatchTheEmittableIdsAndStartStates) {
  std::set<std::string> ids;
  std::set<std::string> disabled;
  for (const auto& m : menu_bar())
    for (const auto& e : m.entries)
      if (e.kind == EntryKind::Custom) {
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

TEST(MenuModel, WordEditingKeysAreLeftToThePage) {
  std::vector<std::string> owned;
  for (const auto& m : menu_bar())
    for (const auto& e : m.entries)
      if (page_owned_accelerator(e.accelerator)) owned.push_back(e.id);
  EXPECT_EQ(owned, (std::vector<std::string>{"view-go-back", "view-go-forward", "note-delete"}));
  EXPECT_FALSE(page_owned_accelerator("CmdOrCtrl+Shift+Backspace"));
}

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
  auto ev = sink.events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].name, "menu-event");
  EXPECT_EQ(ev[0].payload, "file-quick-open");
  EXPECT_EQ(ev[1].payload, "file-save");
}

TEST(MenuState, UpdatesChangeOnlyTheirGroupsAndNullLeavesThemAlone) {
  MenuState st;
  auto apply = [&](const char* json_text) {
    auto u = menu_state_update_from_json(json::parse(json_text));
    for (const auto& [ids, on] : menu_state_changes(u)) st.set_items_enabled(ids, on);
  };
  apply(R"({"hasActiveNote": false})");
  for (auto id : menu_state_groups()[0]) EXPECT_EQ(st.enabled(id), false) << id;
  EXPECT_EQ(st.enabled("vault-commit-push"), true);
  EXPECT_EQ(st.enabled("edit-find-in-note"), false);

  apply(R"({"hasActiveNote": true, "editorFindEnabled": true, "extra": 1})");
  EXPECT_EQ(st.enabled("edit-find-in-note"), true);
  EXPECT_EQ(st.enabled("edit-replace-in-note"), true);
  EXPECT_EQ(st.enabled("file-save"), true);

  apply(R"({"hasActiveNote": true, "editorFindEnabled": null})");
  EXPECT_EQ(st.enabled("edit-find-in-note"), true);

  apply(R"([true, false, true, true, true, true, false])");
  EXPECT_EQ(st.enabled("vault-commit-push"), false);
  EXPECT_EQ(st.enabled("vault-resolve-conflicts"), true);
  EXPECT_EQ(st.enabled("edit-find-in-note"), false);
  EXPECT_EQ(st.enabled("go-inbox"), true);
}

TEST(MenuState, MalformedUpdatesAreRefused) {
  for (const char* bad : {R"({})", R"({"hasActiveNote": null})", R"({"hasActiveNote": "yes"})",
                          R"([true, null])", R"({"hasActiveNote": true, "hasConflicts": 1})"}) {
    EXPECT_THROW(menu_state_update_from_json(json::parse(bad)), json::DecodeError) << bad;
  }
}

}  // namespace
}  // namespace velto::menu
