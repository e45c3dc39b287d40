// The menu in the shell: every window's accelerators from the menu model, the native
// menu bar of the development flag, and the items' enabled states.
#include "core/log.h"
#include "shell/gtk/shell.h"
#include "velto/version.h"

namespace velto::shell::gtk {

// One accelerator key: the custom items it stands for, in menu order, or a standard action.
struct Shell::Accelerator {
  Shell* shell;
  // Kept as a label and looked up at each key press, so a window that has gone is found missing
  // instead of being reached through a stale pointer.
  std::string window;  // the label of the window whose key it is
  std::vector<std::string> ids;
  menu::StandardAction action = menu::StandardAction::None;
};

// One item of the native menu bar: a custom item (its id) or a standard action.
struct Shell::MenuItem {
  Shell* shell;
  AppWindow* window;  // the bar belongs to this window and goes with it
  std::string id;
  menu::StandardAction action = menu::StandardAction::None;
};

// Both callers run inside GTK signal callbacks, so exceptions end here: they must not unwind
// through GTK's C frames.
void Shell::emit_menu_event(const std::string& id, const std::string& window) {
  try {
    menu::emit_custom_menu_event(state_->events(), id, window);
  } catch (const std::exception& e) {
    log::warn("velto_lib::menu", "Failed to send the menu event {}: {}", id, e.what());
  } catch (...) {
    log::warn("velto_lib::menu", "Failed to send the menu event {}: {}", id, "unknown error");
  }
}

gboolean Shell::on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* a = static_cast<Accelerator*>(data);
  if (a->action != menu::StandardAction::None) {
    // The key counts as handled even when the window is no longer found.
    if (AppWindow* w = a->shell->find(a->window)) a->shell->run_standard_action(w, a->action);
    return TRUE;
  }
  // Items that share a key are tried in menu order and the first enabled one takes it. An id the
  // menu state does not know counts as disabled here.
  for (const auto& id : a->ids) {
    if (a->shell->menu_state_.enabled(id).value_or(false)) {
      a->shell->emit_menu_event(id, a->window);
      return TRUE;
    }
  }
  return FALSE;  // every item of this key is disabled: the key goes on to the page
}

void Shell::install_accelerators(AppWindow* w) {
  w->accel = gtk_accel_group_new();
  std::map<std::string, std::vector<std::string>> by_key;
  std::map<std::string, menu::StandardAction> standard_keys;
  std::vector<std::string> order;
  for (const auto& m : menu::menu_bar())
    for (const auto& e : m.entries) {
      if (e.accelerator.empty() || menu::page_owned_accelerator(e.accelerator)) continue;
      auto k = menu::gtk_accelerator(e.accelerator);
      if (e.kind == menu::EntryKind::Custom) {
        // The first entry in menu order decides whether a key is custom or standard. With custom
        // A, standard B and custom C on one key, the key enters order once, B is passed over and
        // the ids become A, C. Had B come first, the lookup in standard_keys below would pick B
        // alone.
        if (!by_key.count(k) && !standard_keys.count(k)) order.push_back(k);
        by_key[k].push_back(e.id);
      } else if (e.kind == menu::EntryKind::Standard && !by_key.count(k) && !standard_keys.count(k)) {
        order.push_back(k);
        standard_keys[k] = e.standard;
      }
    }
  for (const auto& k : order) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(k.c_str(), &key, &mods);
    // A key text that GTK cannot parse leaves key at 0, and that accelerator is left out.
    if (!key) continue;
    auto* a = standard_keys.count(k) ? new Accelerator{this, w->label, {}, standard_keys[k]}
                                     : new Accelerator{this, w->label, by_key[k]};
    // The closure owns the Accelerator and deletes it when the closure itself is finalized.
    GClosure* c = g_cclosure_new(G_CALLBACK(on_accelerator), a,
                                 [](gpointer p, GClosure*) { delete static_cast<Accelerator*>(p); });
    gtk_accel_group_connect(w->accel, key, mods, GtkAccelFlags(0), c);
  }
  gtk_window_add_accel_group(w->window, w->accel);
}

void Shell::on_menu_item(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<MenuItem*>(data);
  // build_native_menu leaves the id empty for standard items, so an empty id means that the action
  // is to be run.
  if (!item->id.empty()) item->shell->emit_menu_event(item->id, item->window->label);
  else item->shell->run_standard_action(item->window, item->action);
}

void Shell::run_standard_action(AppWindow* w, menu::StandardAction action) {
  using A = menu::StandardAction;
  auto* v = w->view;
  switch (action) {
    // Quit and CloseWindow go through the close steps, which ask the page first; destroying the
    // window here would skip that question.
    case A::Quit: quit(); break;
    case A::Minimize: gtk_window_iconify(w->window); break;
    case A::Maximize:
      if (w->maximized) gtk_window_unmaximize(w->window);
      else gtk_window_maximize(w->window);
      break;
    case A::CloseWindow: request_close(w->label); break;
    case A::Undo: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_UNDO); break;
    case A::Redo: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_REDO); break;
    case A::Cut: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_CUT); break;
    case A::Copy: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_COPY); break;
    case A::Paste: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_PASTE); break;
    case A::SelectAll: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case A::About:
      // The property list is variadic and must end with nullptr.
      gtk_show_about_dialog(w->window, "program-name", kAppName, "version", build::kVersion, nullptr);
      break;
    case A::None: break;
  }
}

GtkWidget* Shell::build_native_menu(AppWindow* w) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& m : menu::menu_bar()) {
    GtkWidget* top = gtk_menu_item_new_with_label(m.title.c_str());
    GtkWidget* sub = gtk_menu_new();
    for (const auto& e : m.entries) {
      if (e.kind == menu::EntryKind::Separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(sub), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* item = gtk_menu_item_new_with_label(e.label.c_str());
      bool custom = e.kind == menu::EntryKind::Custom;
      // The item's data lives as long as its signal connection, whose destroy notifier deletes it.
      auto* data = new MenuItem{this, w, custom ? e.id : "", custom ? menu::StandardAction::None : e.standard};
      g_signal_connect_data(item, "activate", G_CALLBACK(on_menu_item), data,
                            [](gpointer p, GClosure*) { delete static_cast<MenuItem*>(p); }, GConnectFlags(0));
      if (!e.accelerator.empty()) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(menu::gtk_accelerator(e.accelerator).c_str(), &key, &mods);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
        // This only shows the key beside the label; the key press itself is served by the group
        // from install_accelerators.
        if (GTK_IS_ACCEL_LABEL(child) && key) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, mods);
      }
      if (custom) {
        // An id without a known state is shown enabled, whereas on_accelerator treats it as
        // disabled.
        gtk_widget_set_sensitive(item, menu_state_.enabled(e.id).value_or(true));
        // Kept by id so that set_menu_items_enabled can reach the widget later.
        w->menu_items[e.id] = item;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

void Shell::set_menu_items_enabled(const std::vector<std::string>& ids, bool enabled) {
  // The menu state changes at once, so accelerators follow it even in windows without a menu bar.
  // The widgets are changed through post, because GTK may only be touched on the main thread; the
  // ids are captured by value since the task may run after this call has returned.
  auto found = menu_state_.set_items_enabled(ids, enabled);
  post([this, found, enabled] {
    for (auto& w : windows_)
      for (const auto& id : found)
        if (auto it = w->menu_items.find(id); it != w->menu_items.end()) gtk_widget_set_sensitive(it->second, enabled);
  });
}

}  // namespace velto::shell::gtk
