// The app windows: one webview each, its bridge script, its signals, the main window's
// frame, and the window services the commands reach through lib::ShellServices.
#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/capability.h"
#include "platform/opener.h"
#include "shell/entry_points/startup_tasks.h"
#include "shell/gtk/shell.h"
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include "window_state/window_state.h"

namespace velto::shell::gtk {
namespace {

// Size the main window gets at creation; restore_main_window_frame may replace it before the
// window is shown.
constexpr int kDefaultWidth = 1400;
constexpr int kDefaultHeight = 900;

#ifdef VELTO_PLACEHOLDER_PAGE
constexpr bool kPlaceholderPage = true;
#else
constexpr bool kPlaceholderPage = false;
#endif

// On Wayland a desktop matches a window to its desktop entry by the window's app id, which
// GTK takes from the application id; the installed entry is velto.desktop, as the X11
// class is "velto", so every window says "velto" there too.
void name_wayland_app(GtkWidget* widget, gpointer) {
#ifdef GDK_WINDOWING_WAYLAND
  // The GdkWindow exists only once the widget is realized, which is why create_window connects
  // this to "realize". Under X11 the type check fails and nothing is set.
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window && GDK_IS_WAYLAND_WINDOW(gdk_window)) gdk_wayland_window_set_application_id(gdk_window, kProgramName);
#else
  (void)widget;
#endif
}

// The prefix includes the dash: "note-7" gives "note", while a bare "note" gives "other". The
// result is kept in AppWindow::kind and also written into the bridge script.
std::string window_kind(std::string_view label) {
  if (label == kMainWindow) return "main";
  if (label == "ai-workspace") return "ai-workspace";
  if (text::starts_with(label, "note-")) return "note";
  return "other";
}

// The bridge script with this window's label and kind filled in.
std::string bridge_script(const std::string& label, const std::string& kind) {
  std::string script = platform::kBridgeScript;
  // Each placeholder is matched together with its quotes and the value brings its own, so
  // '__LABEL__' becomes 'main' for the main window. Only the first occurrence is replaced, and a
  // script without the placeholder stays unchanged.
  for (auto [ph, value] : {std::pair<std::string, std::string>{"'__LABEL__'", "'" + label + "'"},
                           {"'__KIND__'", "'" + kind + "'"}}) {
    auto pos = script.find(ph);
    if (pos != std::string::npos) script.replace(pos, ph.size(), value);
  }
  return script;
}

}  // namespace

// The pointer is borrowed from windows_ and dies when remove_window erases the entry. Callers must
// handle null, since a label may name no open window.
AppWindow* Shell::find(std::string_view label) {
  for (auto& w : windows_)
    if (w->label == label) return w.get();
  return nullptr;
}
// Signal handlers get the Shell as user data and look their window up here, so one that fires
// after the entry is gone gets null instead of a stale pointer.
AppWindow* Shell::find(GtkWindow* gw) {
  for (auto& w : windows_)
    if (w->window == gw) return w.get();
  return nullptr;
}
AppWindow* Shell::find(WebKitWebView* v) {
  for (auto& w : windows_)
    if (w->view == v) return w.get();
  return nullptr;
}

// Does nothing while a main window exists, so the background tasks start only on a call that
// really creates one, and after the window has been presented.
void Shell::ensure_main_window() {
  if (main_window()) return;
  // The front-end draws the window chrome; the built-in page has none, so it keeps
  // the native frame.
  bool decorations = kPlaceholderPage || options_.native_menu;
  AppWindow* w = create_window(kMainWindow, "/", kAppName, kDefaultWidth, kDefaultHeight, true, decorations);
  // Done before the window is shown, so it appears at its saved place instead of jumping there
  // from the default one.
  restore_main_window_frame("during setup");
  gtk_widget_show_all(GTK_WIDGET(w->window));
  gtk_window_present(w->window);
  entry_points::start_background_tasks(*state_);
}

AppWindow* Shell::create_window(const std::string& label, const std::string& url, const std::string& title, int width,
                                int height, bool resizable, bool decorations) {
  auto owned = std::make_unique<AppWindow>();
  AppWindow* w = owned.get();
  w->label = label;
  w->kind = window_kind(label);
  // Registered before any signal is connected, so a handler that fires during the setup below can
  // already find the window. The raw pointer stays good when the vector grows, because only the
  // unique_ptr moves.
  windows_.push_back(std::move(owned));

  auto* ucm = webkit_user_content_manager_new();
  // Injected at document start so the bridge exists before the page's own scripts run, and only in
  // the top frame, so embedded frames do not get it.
  auto* us = webkit_user_script_new(bridge_script(label, w->kind).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "velto", nullptr);
  // The handler gets a label and not an AppWindow pointer, so it holds nothing that removal of the
  // window would leave dangling. The WindowRef belongs to the signal connection, which frees it
  // through WindowRef::free.
  g_signal_connect_data(ucm, "script-message-with-reply-received::velto", G_CALLBACK(on_script_message),
                        new WindowRef{this, label}, WindowRef::free, GConnectFlags(0));

  // The context and the content manager can be given only at construction, so the manager is fully
  // prepared first. The view takes its own reference, and ours is dropped right after.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm,
                                         "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  auto* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // Setting the variable is enough, whatever its value; an empty one also turns the developer
  // tools on.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("VELTO_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.automation);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // GdkRGBA takes channels from 0 to 1, so 247 becomes about 0.969. This colour shows until the
  // page paints its own background.
  GdkRGBA bg{247 / 255.0, 246 / 255.0, 243 / 255.0, 1.0};
  webkit_web_view_set_background_color(w->view, &bg);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(w->view, "create", G_CALLBACK(on_view_create), this);
  g_signal_connect(w->view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(w->view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect(w->view, "drag-drop", G_CALLBACK(on_drag_drop), this);

  w->window = GTK_WINDOW(gtk_application_window_new(app_));
  gtk_window_set_title(w->window, title.c_str());
  gtk_window_set_default_size(w->window, width, height);
  gtk_window_set_resizable(w->window, resizable);
  gtk_window_set_decorated(w->window, decorations);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packed before the view so the menu sits on top. It keeps its natural height, while the view
  // expands into the remaining space.
  if (label == kMainWindow && options_.native_menu)
    gtk_box_pack_start(GTK_BOX(box), build_native_menu(w), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w->window), box);
  install_accelerators(w);
  // Only the main window gets a minimum here; other windows can be given one through
  // set_window_min_size. While the window is unrealized its monitor is unknown, so clamp_min_size
  // measures against the first one.
  if (label == kMainWindow) clamp_min_size(w, window_state::kMinWidth, window_state::kMinHeight);

  g_signal_connect_after(w->window, "realize", G_CALLBACK(name_wayland_app), nullptr);
  g_signal_connect(w->window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), this);

  std::string full = url;
  // Whatever is_app_uri rejects is taken as a path under the app's origin, with a slash added if
  // needed: "notes/1" and "/notes/1" both load kAppOrigin followed by "/notes/1".
  if (!is_app_uri(full)) full = std::string(kAppOrigin) + (text::starts_with(url, "/") ? "" : "/") + url;
  webkit_web_view_load_uri(w->view, full.c_str());
  // Comes last, when the window is complete and loading, so the steps returned by the close
  // tracker run against a finished window.
  run_close_steps(closing_.opened(label));
  return w;
}

// A page asking for a new browsing window: web links go to the system's handler, no
// window is made.
GtkWidget* Shell::on_view_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  auto* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  if (uri && platform::opener_url_allowed(uri)) {
    // This is called from C code, which a C++ exception must not unwind through, so a failed open
    // is logged and goes no further.
    try {
      platform::open_url(uri);
    } catch (const std::exception& e) {
      log::warn("velto_lib", "Failed to open {}: {}", uri, e.what());
    }
  }
  // Null tells WebKit that no new view was made, whether or not the link was opened.
  return nullptr;
}

// window.close() in the page, or the test driver closing the window: an explicit close
// like the page's destroy call, not a request.
void Shell::on_view_close(WebKitWebView* view, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  if (AppWindow* w = s->find(view)) s->run_close_steps(s->closing_.destroy(w->label));
}

gboolean Shell::on_window_state(GtkWidget* gw, GdkEventWindowState* e, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  if (AppWindow* w = s->find(GTK_WINDOW(gw))) {
    // These flags are the shell's record of the window's state: present_normal_frame uses them to
    // refuse a frame, and titlebar_double_click uses the maximized one to choose a direction.
    w->maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    w->fullscreen = e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    w->minimized = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    s->deliver_event(w->label, "velto://window-resized", nullptr);
  }
  return FALSE;
}

gboolean Shell::on_configure(GtkWidget* gw, GdkEventConfigure*, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  AppWindow* w = s->find(GTK_WINDOW(gw));
  if (!w) return FALSE;
  // This runs on moves as well as resizes, so the cache follows the last normal frame. While the
  // window is maximized, fullscreen or minimized no frame comes back, and the earlier one stays
  // cached for the next start.
  if (w->label == kMainWindow)
    if (auto f = s->present_normal_frame()) window_state::cache_frame(*s->state_, *f);
  s->deliver_event(w->label, "velto://window-resized", nullptr);
  return FALSE;
}

// The window manager's close button: the page is asked; the window stays until it has
// answered (or its time is up).
gboolean Shell::on_delete(GtkWidget* gw, GdkEvent*, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  if (AppWindow* w = s->find(GTK_WINDOW(gw))) s->request_close(w->label);
  // TRUE stops GTK's default handling, which would destroy the window before the page has
  // answered.
  return TRUE;
}

void Shell::on_destroy(GtkWidget* gw, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  // GTK may emit "destroy" more than once. After the first removal the lookup returns null, so a
  // repeat does nothing.
  if (AppWindow* w = s->find(GTK_WINDOW(gw))) s->remove_window(w);
}

// Works as a pair with on_drag_drop: both report to the window's drops object under the same drag
// context address, and whichever call gets the paths back delivers them to the page.
void Shell::on_drag_data_received(GtkWidget* view, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint,
                                  guint, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  AppWindow* w = shell->find(WEBKIT_WEB_VIEW(view));
  gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
  // The list can be present while the window is unknown, so it is freed on this path too;
  // g_strfreev accepts null.
  if (!w || !uris) {
    g_strfreev(uris);
    return;
  }
  std::vector<std::string> list;
  for (gchar** u = uris; *u; ++u) list.emplace_back(*u);
  g_strfreev(uris);
  if (auto paths = w->drops.data(reinterpret_cast<std::uintptr_t>(drag), paths_from_uris(list)))
    shell->deliver_dropped_files(w, *paths);
}

gboolean Shell::on_drag_drop(GtkWidget* view, GdkDragContext* drag, gint, gint, guint, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  if (AppWindow* w = shell->find(WEBKIT_WEB_VIEW(view))) {
    if (auto paths = w->drops.drop(reinterpret_cast<std::uintptr_t>(drag))) shell->deliver_dropped_files(w, *paths);
  }
  return FALSE;  // the view still handles the drop itself
}

void Shell::deliver_dropped_files(AppWindow* w, const std::vector<std::string>& paths) {
  // A drop whose URIs yielded no paths sends the page no event.
  if (paths.empty()) return;
  deliver_event(w->label, "velto://drag-drop", Json{{"paths", paths}});
}

void Shell::remove_window(AppWindow* w) {
  // Copied because the erase below destroys the AppWindow, and the label is still needed after it.
  std::string label = w->label;
  if (label == kMainWindow) {
    // Must come before the erase, as the frame is read from the live window. If that gives none,
    // for example because the window is maximized or already unrealized, the cached frame is left
    // as it was.
    if (auto f = present_normal_frame()) window_state::cache_frame(*state_, *f);
    window_state::save_main_window_frame(*state_, std::nullopt);
  }
  // A timer left running would fire for a window that is gone. Zero means none is pending and is
  // not a valid source id.
  if (w->close_timer) g_source_remove(w->close_timer);
  channels_.drop_window(label);
  bulk_.drop_window(label);
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [w](auto& p) { return p.get() == w; }),
                 windows_.end());
  // Runs after the erase, so the steps see windows_ without this window.
  run_close_steps(closing_.closed(label));
}

// Example: a minimum of 1200 by 0 on a work area of 1024 by 700 becomes 1024 by 1.
void Shell::clamp_min_size(AppWindow* w, int min_w, int min_h) {
  // A minimum larger than the monitor would push the window off it: clamp to the
  // work area of the window's monitor (or the first one).
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* mon = nullptr;
  if (auto* gdkw = gtk_widget_get_window(GTK_WIDGET(w->window))) mon = gdk_display_get_monitor_at_window(display, gdkw);
  if (!mon && gdk_display_get_n_monitors(display) > 0) mon = gdk_display_get_monitor(display, 0);
  if (mon) {
    GdkRectangle wa;
    gdk_monitor_get_workarea(mon, &wa);
    // An empty work area is ignored; otherwise it would shrink the minimum to nothing.
    if (wa.width > 0) min_w = std::min(min_w, wa.width);
    if (wa.height > 0) min_h = std::min(min_h, wa.height);
  }
  GdkGeometry g{};
  g.min_width = std::max(1, min_w);
  g.min_height = std::max(1, min_h);
  gtk_window_set_geometry_hints(w->window, nullptr, &g, GDK_HINT_MIN_SIZE);
}

// Gives the main window's frame only when it is worth restoring later: realized, in none of the
// three special states, and accepted by is_normal. Callers take an empty result as "keep what is
// cached".
std::optional<lib::WindowFrame> Shell::present_normal_frame() {
  AppWindow* w = main_window();
  if (!w || w->maximized || w->fullscreen || w->minimized) return std::nullopt;
  if (!gtk_widget_get_realized(GTK_WIDGET(w->window))) return std::nullopt;
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(w->window, &x, &y);
  gtk_window_get_size(w->window, &width, &height);
  // The frame stores unsigned sizes, so a negative value is raised to 0 first; converted directly,
  // it would wrap to about four billion.
  lib::WindowFrame f{x, y, static_cast<std::uint32_t>(std::max(0, width)), static_cast<std::uint32_t>(std::max(0, height))};
  if (!window_state::is_normal(f)) return std::nullopt;
  return f;
}

void Shell::restore_main_window_frame(const char* phase) {
  AppWindow* w = main_window();
  if (!w) return;
  // GTK 3 reports positions, sizes and work areas in logical units already; the
  // scale factor only converts frames saved in device pixels.
  double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
  auto saved = window_state::load_saved_frame(scale);
  if (!saved) return;
  std::vector<window_state::Rect> monitors;
  GdkDisplay* display = gdk_display_get_default();
  // Work areas are collected instead of full monitor sizes, so the fitted frame is measured
  // against space that panels and docks leave free.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle wa;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &wa);
    monitors.push_back({wa.x, wa.y, wa.width, wa.height});
  }
  auto fitted = window_state::fit_to_monitors(*saved, monitors);
  // With no saved frame, or none that fits, the window keeps the size it was created with.
  if (!fitted) return;
  gtk_window_resize(w->window, static_cast<int>(fitted->width), static_cast<int>(fitted->height));
  gtk_window_move(w->window, fitted->x, fitted->y);
  // The fitted frame is cached, not the saved one, so the cache matches what the window was asked
  // to take even before the first configure event.
  window_state::cache_frame(*state_, *fitted);
  log::debug("velto_lib::window_state", "restored main window {}", phase);
}

// ---- services -------------------------------------------------------------------------

void Shell::present_main_window() {
  on_main([this] {
    if (AppWindow* w = main_window()) {
      // Covers a minimized, a hidden and a merely covered window in turn. Without a main window
      // the call does nothing; it does not create one.
      gtk_window_deiconify(w->window);
      gtk_widget_show(GTK_WIDGET(w->window));
      gtk_window_present(w->window);
    }
  });
}

void Shell::clipboard_set_text(const std::string& text) {
  // GTK must be used from its main thread. The lambda captures by reference, so on_main has to
  // finish it before returning; the other services here rely on the same rule.
  on_main([&] {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) throw CommandError("Native clipboard command failed: no clipboard");
    gtk_clipboard_set_text(cb, text.data(), static_cast<gint>(text.size()));
    // Offers the text to the desktop's clipboard manager, so it can outlive the app.
    gtk_clipboard_store(cb);
  });
}

std::string Shell::clipboard_get_text() {
  return on_main([] {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) throw CommandError("Failed to read native clipboard text: no clipboard");
    // Runs the main loop while waiting for the clipboard's owner, so other handlers may run during
    // this call. Null means there is no text to read and becomes an empty string.
    gchar* t = gtk_clipboard_wait_for_text(cb);
    std::string out = t ? t : "";
    g_free(t);
    return out;
  });
}

// Example: with grow set, a window of 800 by 600 given a minimum of 900.2 by 500 gets the minimum
// 901 by 500 and is resized to 901 by 600. Growing never shrinks a side.
void Shell::set_window_min_size(const std::string& label, double min_w, double min_h, bool grow) {
  on_main([&] {
    AppWindow* w = find(label);
    if (!w) throw CommandError(fmt::format("window not found: {}", label));
    // Checked before the casts below, because converting NaN or infinity to int is undefined.
    if (!std::isfinite(min_w) || !std::isfinite(min_h)) throw CommandError("invalid window size");
    int mw = static_cast<int>(std::ceil(std::max(0.0, min_w)));
    int mh = static_cast<int>(std::ceil(std::max(0.0, min_h)));
    clamp_min_size(w, mw, mh);
    if (!grow) return;
    int cw = 0, ch = 0;
    gtk_window_get_size(w->window, &cw, &ch);
    int tw = std::max(cw, mw), th = std::max(ch, mh);
    if (tw != cw || th != ch) gtk_window_resize(w->window, tw, th);
  });
}

void Shell::titlebar_double_click(const std::string& label) {
  on_main([&] {
    AppWindow* w = find(label);
    if (!w) throw CommandError(fmt::format("window not found: {}", label));
    // The desktop's own preference for a title-bar double click.
    gchar* action = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-titlebar-double-click", &action, nullptr);
    // Lower-cased so the comparisons ignore case; a missing setting counts as "toggle-maximize".
    std::string a = action ? text::ascii_lower(action) : "toggle-maximize";
    g_free(action);
    // "lower" and "menu" are accepted but do nothing, like "none". Any other value, known or not,
    // toggles between maximized and normal.
    if (a == "minimize") gtk_window_iconify(w->window);
    else if (a == "none" || a == "lower" || a == "menu") return;
    else if (w->maximized) gtk_window_unmaximize(w->window);
    else gtk_window_maximize(w->window);
  });
}

}  // namespace velto::shell::gtk
