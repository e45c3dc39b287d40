// The desktop shell's own types, shared by its parts (start-up and quitting, windows,
// menus, plugins, schemes, the page bridge). Not an interface: only src/shell/gtk/
// includes it.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "menu/menu.h"
#include "platform/app_assets.h"
#include "shell/bulk_replies.h"
#include "shell/channel_routes.h"
#include "shell/close_requests.h"
#include "shell/file_drops.h"
#include "shell/gtk/desktop_shell.h"

// GTK and X11 last: the X11 headers define macros (None, Bool, Status) that clash
// with ordinary names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

namespace velto::platform {
extern const char* const kBridgeScript;
}

namespace velto::shell::gtk {

using json::Json;

inline constexpr const char* kAppId = "app.velto.desktop";
inline constexpr const char* kAppName = "Velto";
// The X11 class of every window is "velto" / "Velto" whatever the program file is named:
// the installed desktop entry's StartupWMClass names it.
inline constexpr const char* kProgramName = "velto";
// Every window's default icon: 32 x 32 RGBA, rows top to bottom, made at build time from
// icons/32x32.png (generated/window_icon.cpp).
inline constexpr int kWindowIconSize = 32;
extern const unsigned char kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4];
inline constexpr const char* kAppScheme = "velto-app";
inline constexpr const char* kAppOrigin = "velto-app://localhost";
inline constexpr const char* kAssetScheme = "asset";
// Served only with --automation, so that tests can load a page of another origin.
inline constexpr const char* kForeignScheme = "velto-foreign";
inline constexpr const char* kMainWindow = "main";

// ---- main-thread helpers --------------------------------------------------------------

// Runs `fn` on the main thread, later.
void post(std::function<void()> fn);

// The answer of a main-thread call that can no longer run.
inline constexpr const char* kMainLoopEnded = "The application is quitting";
// Posts `fn` for the main thread unless its loop has ended (then false). A call still
// waiting when the loop ends is dropped without running (see end_main_thread_calls).
bool post_while_running(std::function<void()> fn);
// Called once the main loop has ended: drops every call still waiting and refuses later ones.
void end_main_thread_calls();

// Runs `fn` on the main thread and waits for its result (exceptions travel along). Once
// the main loop has ended nothing runs there any more: the call then fails with
// kMainLoopEnded instead of waiting for ever.
template <class F>
auto on_main(F&& fn) -> decltype(fn()) {
  using R = decltype(fn());
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
  auto fut = task->get_future();
  // The call holds the only reference to the task, so that dropping it unrun ends the wait.
  if (!post_while_running([task = std::move(task)] { (*task)(); })) throw CommandError(kMainLoopEnded);
  try {
    return fut.get();
  } catch (const std::future_error&) {  // dropped unrun: the loop ended first
    throw CommandError(kMainLoopEnded);
  }
}

// True for the app's own origin and every URL on it.
bool is_app_uri(std::string_view uri);
// "scheme://host" of a URL ("scheme:" when it has no authority).
std::string origin_of(std::string_view uri);
// The string member `key` of `args`, or "".
std::string opt_string(const Json& args, const char* key);

// ---- windows --------------------------------------------------------------------------

struct AppWindow {
  std::string label;
  std::string kind;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkAccelGroup* accel = nullptr;
  std::map<std::string, GtkWidget*> menu_items;  // native menu (development flag) only
  bool maximized = false, fullscreen = false, minimized = false;
  guint close_timer = 0;  // the wait for the page's answer to a close request
  DropTracker drops;      // files dragged onto the view from the desktop
};

class Shell;

// What a GLib callback that outlives a call gets: the shell and a window by label (the
// window may be gone by the time the callback runs).
struct WindowRef {
  Shell* shell;
  std::string label;

  AppWindow* window() const;
  static void free(gpointer p, GClosure* = nullptr) { delete static_cast<WindowRef*>(p); }
};

// One plugin command ("plugin:<plugin>|<command>") as its handler sees it.
struct PluginCall {
  Shell& shell;
  AppWindow& window;
  const std::string& name;  // "window|close"
  const Json& args;
  const Json& options;      // args.options, or {}
  // For handlers that answer later (dialogs): take this and return `defer()`.
  std::function<void(bool, Json)> answer_later;
  bool deferred = false;
  Json defer() {
    deferred = true;
    return nullptr;
  }
};
using PluginHandler = Json (*)(PluginCall&);
using PluginTable = std::map<std::string, PluginHandler, std::less<>>;

class HostEventSink final : public lib::EventSink {
 public:
  explicit HostEventSink(Shell* shell) : shell_(shell) {}
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view window, std::string_view event, const Json& payload) override;
  void send_channel(std::uint64_t channel_id, const Json& message) override;

 private:
  Shell* shell_;
};

class Shell final : public lib::ShellServices {
 public:
  explicit Shell(Options options);

  int run(int argc, char** argv);

  // lib::ShellServices (windows.cpp, menus.cpp)
  void set_menu_items_enabled(const std::vector<std::string>& ids, bool enabled) override;
  void present_main_window() override;
  void clipboard_set_text(const std::string& text) override;
  std::string clipboard_get_text() override;
  void set_window_min_size(const std::string& label, double w, double h, bool grow) override;
  void titlebar_double_click(const std::string& label) override;

  lib::AppState& state() { return *state_; }
  AppWindow* find(std::string_view label);
  AppWindow* find(GtkWindow* w);
  AppWindow* find(WebKitWebView* v);

  // Event delivery (page_bridge.cpp; main thread).
  void deliver_event(const std::string& target, const std::string& event, const Json& payload);
  void deliver_channel(std::uint64_t global_id, const Json& message);

 private:
  // ---- start-up and quitting (desktop_shell.cpp)
  static void on_startup(GApplication*, gpointer self);
  static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer self);
  static void on_shutdown(GApplication*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static gboolean on_quit_signal(gpointer self);
  static void on_global_shortcut(const char* keystring, void* self);
  void setup();
  void register_global_shortcut();
  void handle_arguments(const std::vector<std::string>& args, bool first);
  // A close request for one window (its close button, a close call) or for all (quit).
  void request_close(const std::string& label);
  void quit();
  void run_close_steps(const CloseSteps& steps);
  static gboolean on_close_timeout(gpointer ref);
  void quit_now();

  // ---- windows (windows.cpp)
  AppWindow* create_window(const std::string& label, const std::string& url, const std::string& title, int width,
                           int height, bool resizable, bool decorations);
  AppWindow* main_window() { return find(kMainWindow); }
  void ensure_main_window();
  void remove_window(AppWindow* w);
  void clamp_min_size(AppWindow* w, int min_w, int min_h);
  std::optional<lib::WindowFrame> present_normal_frame();
  void restore_main_window_frame(const char* phase);
  static GtkWidget* on_view_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_view_close(WebKitWebView* view, gpointer self);
  static gboolean on_window_state(GtkWidget* gw, GdkEventWindowState* e, gpointer self);
  static gboolean on_configure(GtkWidget* gw, GdkEventConfigure*, gpointer self);
  static gboolean on_delete(GtkWidget* gw, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget* gw, gpointer self);
  // Files dropped from the desktop reach the page as "velto://drag-drop" {paths}; the view's
  // own handling (the DOM drop events) runs after these, unchanged.
  static void on_drag_data_received(GtkWidget* view, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint,
                                    guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget* view, GdkDragContext* drag, gint, gint, guint, gpointer self);
  void deliver_dropped_files(AppWindow* w, const std::vector<std::string>& paths);

  // ---- menus (menus.cpp)
  void install_accelerators(AppWindow* w);
  GtkWidget* build_native_menu(AppWindow* w);
  void run_standard_action(AppWindow* w, menu::StandardAction action);
  void emit_menu_event(const std::string& id, const std::string& window);
  struct Accelerator;
  struct MenuItem;
  static gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data);
  static void on_menu_item(GtkMenuItem*, gpointer data);

  // ---- the page bridge (page_bridge.cpp)
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer ref);
  void handle_call(AppWindow* w, const std::string& text, WebKitScriptMessageReply* reply, JSCValue* value);
  // Sends the window's page the close request; `answered` learns whether it listens.
  void ask_page_to_close(AppWindow* w);
  static void on_close_request_delivered(GObject* view, GAsyncResult* result, gpointer ref);

  // ---- plugins (plugins.cpp)
  static const std::map<std::string, PluginTable, std::less<>>& plugin_tables();
  Json handle_plugin(PluginCall& call);

  // ---- schemes (schemes.cpp)
  static void on_app_scheme(WebKitURISchemeRequest* req, gpointer self);
  static void on_asset_scheme(WebKitURISchemeRequest* req, gpointer self);
  static void on_foreign_scheme(WebKitURISchemeRequest* req, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  void register_schemes();

  Options options_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::shared_ptr<HostEventSink> sink_;
  std::unique_ptr<lib::AppState> state_;
  std::unique_ptr<lib::Dispatcher> dispatcher_;
  menu::MenuState menu_state_;
  std::vector<std::unique_ptr<AppWindow>> windows_;
  CloseRequests closing_{kMainWindow};
  ChannelRoutes channels_;
  BulkReplies bulk_{[] { return platform::os_random64(); }};
  std::vector<std::string> launch_urls_;
  bool set_up_ = false;
  int exit_code_ = 0;
  bool restart_ = false;
};

}  // namespace velto::shell::gtk
