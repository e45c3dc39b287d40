/*
 * Tests the clipboard, window and menu commands through the dispatcher, first with no desktop
 * shell and then with a fake one. Without a shell, the answers and the events caught by a
 * recording sink are checked; with one, the fake's recorded state shows what reached it. The
 * calling window's label travels in the call, not in the arguments, so both tests vary it to see
 * where it ends up.
 */
#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "menu/menu.h"

namespace velto::commands::system {
namespace {
using lib::Answer;
using lib::Call;
using json::Json;

// Stands in for the desktop by recording what it is told. Menu changes go into a real MenuState,
// so a test can ask whether an item is enabled, and window calls become short strings such as
// "note-7 1000x500.5 false".
class FakeShell : public lib::ShellServices {
 public:
  menu::MenuState menu;
  std::string clipboard;
  std::vector<std::string> window_calls;
  void set_menu_items_enabled(const std::vector<std::string>& ids, bool enabled) override {
    menu.set_items_enabled(ids, enabled);
  }
  void clipboard_set_text(const std::string& t) override { clipboard = t; }
  std::string clipboard_get_text() override { return clipboard; }
  void set_window_min_size(const std::string& label, double w, double h, bool grow) override {
    window_calls.push_back(fmt::format("{} {}x{} {}", label, w, h, grow));
  }
  void titlebar_double_click(const std::string& label) override { window_calls.push_back("dbl " + label); }
};

// Builds a call as a window would send it; "main" is the caller unless a test names another.
Answer call(lib::Dispatcher& d, std::string name, Json args, std::string label = "main") {
  Call c;
  c.name = std::move(name);
  c.args = std::move(args);
  c.caller.window_label = std::move(label);
  return d.call(std::move(c));
}

TEST(ShellCommands, HeadlessAnswersNotAvailableButMenuCommandsWork) {
  auto sink = std::make_shared<lib::RecordingEventSink>();
  lib::AppState app(sink);
  lib::Dispatcher d(app);
  auto a = call(d, "read_text_from_clipboard", Json::object());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "The clipboard is not available in this process");
  a = call(d, "update_current_window_min_size", {{"minWidth", 800}, {"minHeight", 500}, {"growToFit", true}});
  EXPECT_EQ(a.value, "Window control is not available in this process");
  // The record is still parsed without a shell, so it has to be valid even though no menu changes.
  EXPECT_TRUE(call(d, "update_menu_state", {{"state", {{"hasActiveNote", true}}}}).ok);
  a = call(d, "trigger_menu_command", {{"id", "file-quick-open-alias"}});
  EXPECT_TRUE(a.ok);
  ASSERT_EQ(sink->events().size(), 1u);
  // The alias is resolved before the event goes out, so listeners see only the id it stands for.
  EXPECT_EQ(sink->events()[0].payload, "file-quick-open");
  a = call(d, "trigger_menu_command", {{"id", "File-Save"}});
  EXPECT_EQ(a.value, "Unknown custom menu event: File-Save");
  // A window's own command goes back to that window alone.
  EXPECT_TRUE(call(d, "trigger_menu_command", {{"id", "edit-toggle-raw-editor"}}, "note-3").ok);
  // Two events after three triggers: the refused id emitted none.
  ASSERT_EQ(sink->events().size(), 2u);
  EXPECT_EQ(sink->events()[1].window, "note-3");
}

TEST(ShellCommands, ReachTheShellWithTheCallingWindow) {
  lib::AppState app;
  FakeShell shell;
  // The app only borrows the shell, which must stay alive for as long as commands are called.
  app.shell = &shell;
  lib::Dispatcher d(app);
  EXPECT_TRUE(call(d, "copy_text_to_clipboard", {{"text", "a\nb\n"}}).ok);
  EXPECT_EQ(call(d, "read_text_from_clipboard", Json::object()).value, "a\nb\n");
  call(d, "update_current_window_min_size", {{"minWidth", 1000}, {"minHeight", 500.5}, {"growToFit", false}}, "note-7");
  call(d, "perform_current_window_titlebar_double_click", Json::object(), "main");
  EXPECT_EQ(shell.window_calls, (std::vector<std::string>{"note-7 1000x500.5 false", "dbl main"}));

  EXPECT_TRUE(call(d, "update_menu_state", {{"state", {{"hasActiveNote", true}, {"editorFindEnabled", true}}}}).ok);
  EXPECT_EQ(shell.menu.enabled("edit-find-in-note"), true);
  auto bad = call(d, "update_menu_state", {{"state", {{"editorFindEnabled", false}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.value.get<std::string>().find("missing field `hasActiveNote`"), std::string::npos) << bad.value;
  // The record fails to parse before any item is touched, so the `editorFindEnabled` false in it
  // has no effect and the item keeps its earlier state.
  EXPECT_EQ(shell.menu.enabled("edit-find-in-note"), true);
}

}  // namespace
}  // namespace velto::commands::system
