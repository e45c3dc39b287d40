#include "shell/gtk/desktop_shell.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <unistd.h>


#include "core/error.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"
#include "shell/entry_points/deep_link.h"
#include "shell/entry_points/startup_tasks.h"
#include "lib/dispatcher.h"
#include "lib/shutdown.h"
#include "mcp/ws_bridge.h"
#include "menu/menu.h"
#include "platform/app_assets.h"
#include "platform/asset_scope.h"
#include "platform/capability.h"
#include "platform/opener.h"
#include "settings/settings.h"
#include "window_state/window_state.h"

// GTK and X11 last: the X11 headers define macros (None, Bool, Status) that clash
// with ordinary names.
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <keybinder.h>
#include <webkit2/webkit2.h>
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

namespace velto::platform {
extern const char* const kBridgeScript;
}

namespace velto::platform::gtk {
namespace {

using json::Json;

constexpr const char* kAppId = "app.velto.desktop";
constexpr const char* kAppScheme = "velto-app";
constexpr const char* kAppOrigin = "velto-app://localhost";
constexpr const char* kAssetScheme = "asset";
// Served only with --automation, so that tests can load a page of another origin.
constexpr const char* kForeignScheme = "velto-foreign";
constexpr int kDefaultWidth = 1400;
constexpr int kDefaultHeight = 900;

#ifdef VELTO_PLACEHOLDER_PAGE
constexpr bool kPlaceholderPage = true;
#else
constexpr bool kPlaceholderPage = false;
#endif

// ---- main-thread helpers --------------------------------------------------------------

void post(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Runs `fn` on the main thread and waits for its result (exceptions travel along).
template <class F>
auto on_main(F&& fn) -> decltype(fn()) {
  using R = decltype(fn());
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
  auto fut = task->get_future();
  post([task] { (*task)(); });
  return fut.get();
}

bool valid_label(std::string_view label) {
  if (label.empty() || label.size() > 128) return false;
  for (unsigned char c : label)
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == ':')) return false;
  return true;
}

std::string window_kind(std::string_view label) {
  if (label == "main") return "main";
  if (label == "ai-workspace") return "ai-workspace";
  if (text::starts_with(label, "note-")) return "note";
  return "other";
}

bool is_app_uri(std::string_view uri) {
  std::string o = kAppOrigin;
  return uri == o || text::starts_with(uri, o + "/") || text::starts_with(uri, o + "?") ||
         text::starts_with(uri, o + "#");
}

std::string origin_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) {
    auto colon = uri.find(':');
    return std::string(colon == std::string_view::npos ? uri : uri.substr(0, colon + 1));
  }
  auto host_end = uri.find_first_of("/?#", scheme_end + 3);
  return std::string(uri.substr(0, host_end));
}

std::string opt_string(const Json& args, const char* key) {
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return "";
}

// ---- windows --------------------------------------------------------------------------

struct AppWindow {
  std::string label;
  std::string kind;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkAccelGroup* accel = nullptr;
  std::map<std::string, GtkWidget*> menu_items;  // native menu (development flag) only
  bool maximized = false, fullscreen = false, minimized = false;
  bool closing = false;
};

class Shell;

class HostEventSink final : public lib::EventSink {
 public:
  explicit HostEventSink(Shell* shell) : shell_(shell) {}
  void emit(std::string_view event, const Json& payload) override;
  void send_channel(std::uint64_t channel_id, const Json& message) override;

 private:
  Shell* shell_;
};

struct AccelData {
  Shell* shell;
  std::vector<std::string> ids;
};

class Shell final : public lib::ShellServices {
 public:
  explicit Shell(Options options) : options_(std::move(options)) {
    sink_ = std::make_shared<HostEventSink>(this);
    state_ = std::make_unique<lib::AppState>(sink_);
    state_->shell = this;
    dispatcher_ = std::make_unique<lib::Dispatcher>(*state_);
  }

  int run(int argc, char** argv);

  // lib::ShellServices
  void set_menu_items_enabled(const std::vector<std::string>& ids, bool enabled) override;
  void present_main_window() override;
  void clipboard_set_text(const std::string& text) override;
  std::string clipboard_get_text() override;
  void set_window_min_size(const std::string& label, double w, double h, bool grow) override;
  void titlebar_double_click(const std::string& label) override;

  // event delivery (main thread)
  void deliver_event(const std::string& target, const std::string& event, const Json& payload);
  void deliver_channel(std::uint64_t global_id, const Json& message);
  lib::AppState& state() { return *state_; }
  bool accel_fired(const AccelData& data);

 private:
  // GApplication
  static void on_startup(GApplication*, gpointer self);
  static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer self);
  static void on_shutdown(GApplication*, gpointer self);
  void setup();
  void handle_arguments(const std::vector<std::string>& args, bool first);
  void quit();

  // windows
  AppWindow* create_window(const std::string& label, const std::string& url, const std::string& title, int width,
                           int height, bool resizable, bool decorations);
  AppWindow* find(std::string_view label);
  AppWindow* find(GtkWindow* w);
  AppWindow* main_window() { return find("main"); }
  void ensure_main_window();
  void remove_window(AppWindow* w);
  void install_accelerators(AppWindow* w);
  GtkWidget* build_native_menu(AppWindow* w);
  void clamp_min_size(AppWindow* w, int min_w, int min_h);
  std::optional<lib::WindowFrame> present_normal_frame();
  void restore_main_window_frame(const char* phase);

  // bridge
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data);
  void handle_call(AppWindow* w, const std::string& text, WebKitScriptMessageReply* reply, JSCValue* value);
  Json handle_plugin(AppWindow* w, const std::string& cmd, const Json& args,
                     const std::function<void(bool, Json)>& answer_later, bool& deferred);
  Json rewrite_channels(AppWindow* w, Json args);

  // schemes
  static void on_app_scheme(WebKitURISchemeRequest* req, gpointer self);
  static void on_asset_scheme(WebKitURISchemeRequest* req, gpointer self);
  static void on_foreign_scheme(WebKitURISchemeRequest* req, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);

  // shortcut
  static void on_global_shortcut(const char* keystring, void* self);
  void register_global_shortcut();

  Options options_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::shared_ptr<HostEventSink> sink_;
  std::unique_ptr<lib::AppState> state_;
  std::unique_ptr<lib::Dispatcher> dispatcher_;
  menu::MenuState menu_state_;
  std::vector<std::unique_ptr<AppWindow>> windows_;
  std::vector<std::string> launch_urls_;
  bool set_up_ = false;
  int exit_code_ = 0;
  bool restart_ = false;
  std::vector<std::string> argv_;

  std::mutex channels_mu_;
  std::map<std::uint64_t, std::pair<std::string, std::uint64_t>> channels_;  // global -> (label, page id)
  std::uint64_t next_channel_ = 1;
};

void HostEventSink::emit(std::string_view event, const Json& payload) {
  std::string e(event);
  Json p = payload;
  post([this, e, p] { shell_->deliver_event("", e, p); });
}

void HostEventSink::send_channel(std::uint64_t id, const Json& message) {
  Json m = message;
  post([this, id, m] { shell_->deliver_channel(id, m); });
}

// ---- start-up -------------------------------------------------------------------------

int Shell::run(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) argv_.push_back(argv[i]);
  auto make_app = [&](GApplicationFlags flags) {
    app_ = gtk_application_new(kAppId, flags);
    g_signal_connect(app_, "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
    g_signal_connect(app_, "shutdown", G_CALLBACK(on_shutdown), this);
  };
  make_app(G_APPLICATION_HANDLES_COMMAND_LINE);
  GError* err = nullptr;
  if (!g_application_register(G_APPLICATION(app_), nullptr, &err)) {
    // Without a session bus there is no single-instance hand-over; run on our own.
    log::warn("velto_lib", "Running without single-instance hand-over: {}", err ? err->message : "unknown error");
    if (err) g_error_free(err);
    g_object_unref(app_);
    make_app(static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE));
  }
  if (!g_application_get_is_remote(G_APPLICATION(app_))) {
    g_unix_signal_add(SIGTERM, [](gpointer self) -> gboolean { static_cast<Shell*>(self)->quit(); return G_SOURCE_CONTINUE; }, this);
    g_unix_signal_add(SIGINT, [](gpointer self) -> gboolean { static_cast<Shell*>(self)->quit(); return G_SOURCE_CONTINUE; }, this);
  }
  // Only deep links travel to the primary instance; the shell's own flags were taken off.
  std::vector<char*> args;
  args.push_back(argv[0]);
  for (auto& a : options_.args) args.push_back(a.data());
  int status = g_application_run(G_APPLICATION(app_), static_cast<int>(args.size()), args.data());
  g_object_unref(app_);
  if (restart_) {
    execv("/proc/self/exe", argv);
    log::warn("velto_lib", "Failed to restart: {}", std::strerror(errno));
  }
  return status != 0 ? status : exit_code_;
}

void Shell::on_startup(GApplication*, gpointer self) { static_cast<Shell*>(self)->setup(); }

int Shell::on_command_line(GApplication*, GApplicationCommandLine* cl, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(cl, &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);
  bool first = !s->main_window();
  s->handle_arguments(args, first);
  return 0;
}

void Shell::handle_arguments(const std::vector<std::string>& args, bool first) {
  std::vector<std::string> urls;
  for (const auto& a : args)
    if (entry_points::looks_like_deep_link(a)) urls.push_back(a);
  if (first) {
    launch_urls_ = urls;
    ensure_main_window();
    // The restore runs again once the loop is up, as the window may only now have
    // its monitor.
    g_idle_add([](gpointer self) -> gboolean {
      static_cast<Shell*>(self)->restore_main_window_frame("after runtime ready");
      return G_SOURCE_REMOVE;
    }, this);
  } else {
    launch_urls_.insert(launch_urls_.end(), urls.begin(), urls.end());
    present_main_window();
  }
  for (const auto& u : urls) {
    auto route = entry_points::parse_deep_link(u);
    if (route) entry_points::dispatch_route(*state_, *route);
  }
}

void Shell::setup() {
  if (set_up_) return;
  set_up_ = true;
  context_ = webkit_web_context_new();
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  auto* security = webkit_web_context_get_security_manager(context_);
  webkit_web_context_register_uri_scheme(context_, kAppScheme, on_app_scheme, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  webkit_web_context_register_uri_scheme(context_, kAssetScheme, on_asset_scheme, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  if (options_.automation) {
    webkit_web_context_register_uri_scheme(context_, kForeignScheme, on_foreign_scheme, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, kForeignScheme);
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "Velto");
                       webkit_application_info_set_version(info, 2026, 6, 3);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          auto* s = static_cast<Shell*>(self);
                                          s->ensure_main_window();
                                          return s->main_window()->view;
                                        }),
                                        self);
                     }),
                     this);
    // The opener hands nothing to the desktop while a test drives the app.
    set_uri_launcher([](const std::string& uri) { log::info("velto_lib", "opener (automation): {}", uri); });
  }
  register_global_shortcut();
}

void Shell::quit() {
  if (auto f = present_normal_frame()) window_state::cache_frame(*state_, *f);
  window_state::save_main_window_frame(*state_, std::nullopt);
  g_application_quit(G_APPLICATION(app_));
}

void Shell::on_shutdown(GApplication*, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  // The frame goes to disk before the bridge child is stopped.
  window_state::save_main_window_frame(*s->state_, s->present_normal_frame());
  lib::stop_ws_bridge_child(*s->state_);
  // Then the modules' own children (running agent programs).
  lib::run_shutdown_steps();
}

// ---- windows --------------------------------------------------------------------------

AppWindow* Shell::find(std::string_view label) {
  for (auto& w : windows_)
    if (w->label == label) return w.get();
  return nullptr;
}
AppWindow* Shell::find(GtkWindow* gw) {
  for (auto& w : windows_)
    if (w->window == gw) return w.get();
  return nullptr;
}

void Shell::ensure_main_window() {
  if (main_window()) return;
  // The front-end draws the window chrome; the built-in page has none, so it keeps
  // the native frame.
  bool decorations = kPlaceholderPage || options_.native_menu;
  AppWindow* w = create_window("main", "/", "Velto", kDefaultWidth, kDefaultHeight, true, decorations);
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
  windows_.push_back(std::move(owned));

  auto* ucm = webkit_user_content_manager_new();
  std::string script = kBridgeScript;
  for (auto [ph, value] : {std::pair<std::string, std::string>{"'__LABEL__'", "'" + label + "'"},
                           {"'__KIND__'", "'" + w->kind + "'"}}) {
    auto pos = script.find(ph);
    if (pos != std::string::npos) script.replace(pos, ph.size(), value);
  }
  auto* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "velto", nullptr);
  struct Ctx {
    Shell* shell;
    std::string label;
  };
  auto* ctx = new Ctx{this, label};
  g_signal_connect_data(ucm, "script-message-with-reply-received::velto", G_CALLBACK(on_script_message), ctx,
                        [](gpointer p, GClosure*) { delete static_cast<Ctx*>(p); }, GConnectFlags(0));

  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm,
                                         "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  auto* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("VELTO_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.automation);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  GdkRGBA bg{247 / 255.0, 246 / 255.0, 243 / 255.0, 1.0};
  webkit_web_view_set_background_color(w->view, &bg);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(w->view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* a, gpointer) -> GtkWidget* {
                     auto* req = webkit_navigation_action_get_request(a);
                     const char* uri = webkit_uri_request_get_uri(req);
                     if (uri && opener_url_allowed(uri)) {
                       try {
                         open_url(uri);
                       } catch (const std::exception& e) {
                         log::warn("velto_lib", "Failed to open {}: {}", uri, e.what());
                       }
                     }
                     return nullptr;
                   }),
                   this);
  g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer self) {
                     auto* s = static_cast<Shell*>(self);
                     for (auto& win : s->windows_)
                       if (win->view == v) {
                         if (win->label == "main") s->quit();
                         else gtk_widget_destroy(GTK_WIDGET(win->window));
                         return;
                       }
                   }),
                   this);

  w->window = GTK_WINDOW(gtk_application_window_new(app_));
  gtk_window_set_title(w->window, title.c_str());
  gtk_window_set_default_size(w->window, width, height);
  gtk_window_set_resizable(w->window, resizable);
  gtk_window_set_decorated(w->window, decorations);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (label == "main" && options_.native_menu) gtk_box_pack_start(GTK_BOX(box), build_native_menu(w), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w->window), box);
  install_accelerators(w);
  if (label == "main") clamp_min_size(w, window_state::kMinWidth, window_state::kMinHeight);

  g_signal_connect(w->window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget* gw, GdkEventWindowState* e, gpointer self) -> gboolean {
                     auto* s = static_cast<Shell*>(self);
                     if (auto* win = s->find(GTK_WINDOW(gw))) {
                       win->maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
                       win->fullscreen = e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
                       win->minimized = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
                       s->deliver_event(win->label, "velto://window-resized", nullptr);
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(w->window, "configure-event",
                   G_CALLBACK(+[](GtkWidget* gw, GdkEventConfigure*, gpointer self) -> gboolean {
                     auto* s = static_cast<Shell*>(self);
                     auto* win = s->find(GTK_WINDOW(gw));
                     if (win && win->label == "main")
                       if (auto f = s->present_normal_frame()) window_state::cache_frame(*s->state_, *f);
                     if (win) s->deliver_event(win->label, "velto://window-resized", nullptr);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(w->window, "delete-event", G_CALLBACK(+[](GtkWidget* gw, GdkEvent*, gpointer self) -> gboolean {
                     auto* s = static_cast<Shell*>(self);
                     auto* win = s->find(GTK_WINDOW(gw));
                     if (win && win->label == "main") {
                       s->quit();
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget* gw, gpointer self) {
                     auto* s = static_cast<Shell*>(self);
                     if (auto* win = s->find(GTK_WINDOW(gw))) s->remove_window(win);
                   }),
                   this);

  std::string full = url;
  if (!is_app_uri(full)) full = std::string(kAppOrigin) + (text::starts_with(url, "/") ? "" : "/") + url;
  webkit_web_view_load_uri(w->view, full.c_str());
  return w;
}

void Shell::remove_window(AppWindow* w) {
  bool was_main = w->label == "main";
  if (was_main) {
    if (auto f = present_normal_frame()) window_state::cache_frame(*state_, *f);
    window_state::save_main_window_frame(*state_, std::nullopt);
  }
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [w](auto& p) { return p.get() == w; }),
                 windows_.end());
  if (was_main) g_application_quit(G_APPLICATION(app_));
}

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
    if (wa.width > 0) min_w = std::min(min_w, wa.width);
    if (wa.height > 0) min_h = std::min(min_h, wa.height);
  }
  GdkGeometry g{};
  g.min_width = std::max(1, min_w);
  g.min_height = std::max(1, min_h);
  gtk_window_set_geometry_hints(w->window, nullptr, &g, GDK_HINT_MIN_SIZE);
}

std::optional<lib::WindowFrame> Shell::present_normal_frame() {
  AppWindow* w = main_window();
  if (!w || w->maximized || w->fullscreen || w->minimized) return std::nullopt;
  if (!gtk_widget_get_realized(GTK_WIDGET(w->window))) return std::nullopt;
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(w->window, &x, &y);
  gtk_window_get_size(w->window, &width, &height);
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
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle wa;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &wa);
    monitors.push_back({wa.x, wa.y, wa.width, wa.height});
  }
  auto fitted = window_state::fit_to_monitors(*saved, monitors);
  if (!fitted) return;
  gtk_window_resize(w->window, static_cast<int>(fitted->width), static_cast<int>(fitted->height));
  gtk_window_move(w->window, fitted->x, fitted->y);
  window_state::cache_frame(*state_, *fitted);
  log::debug("velto_lib::window_state", "restored main window {}", phase);
}

// ---- menu -----------------------------------------------------------------------------

bool Shell::accel_fired(const AccelData& d) {
  for (const auto& id : d.ids) {
    if (menu_state_.enabled(id).value_or(false)) {
      try {
        menu::emit_custom_menu_event(state_->events(), id);
      } catch (...) {
      }
      return true;
    }
  }
  return false;  // every item of this key is disabled: the key goes on to the page
}

void Shell::install_accelerators(AppWindow* w) {
  w->accel = gtk_accel_group_new();
  std::map<std::string, std::vector<std::string>> by_key;
  std::vector<std::string> order;
  for (const auto& m : menu::menu_bar())
    for (const auto& e : m.entries)
      if (e.kind == menu::EntryKind::Custom && !e.accelerator.empty()) {
        auto k = menu::gtk_accelerator(e.accelerator);
        if (!by_key.count(k)) order.push_back(k);
        by_key[k].push_back(e.id);
      }
  for (const auto& k : order) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(k.c_str(), &key, &mods);
    if (!key) continue;
    auto* data = new AccelData{this, by_key[k]};
    GClosure* c = g_cclosure_new(
        G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer p) -> gboolean {
          auto* d = static_cast<AccelData*>(p);
          return d->shell->accel_fired(*d);
        }),
        data, [](gpointer p, GClosure*) { delete static_cast<AccelData*>(p); });
    gtk_accel_group_connect(w->accel, key, mods, GtkAccelFlags(0), c);
  }
  gtk_window_add_accel_group(w->window, w->accel);
}

GtkWidget* Shell::build_native_menu(AppWindow* w) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& m : menu::menu_bar()) {
    GtkWidget* top = gtk_menu_item_new_with_label(m.title.c_str());
    GtkWidget* sub = gtk_menu_new();
    for (const auto& e : m.entries) {
      GtkWidget* item = nullptr;
      if (e.kind == menu::EntryKind::Separator) {
        item = gtk_separator_menu_item_new();
      } else if (e.kind == menu::EntryKind::Custom) {
        item = gtk_menu_item_new_with_label(e.label.c_str());
        gtk_widget_set_sensitive(item, menu_state_.enabled(e.id).value_or(true));
        struct ClickData {
          Shell* shell;
          std::string id;
        };
        auto* cd = new ClickData{this, e.id};
        g_signal_connect_data(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
                                auto* d = static_cast<ClickData*>(p);
                                try {
                                  menu::emit_custom_menu_event(d->shell->state().events(), d->id);
                                } catch (...) {
                                }
                              }),
                              cd, [](gpointer p, GClosure*) { delete static_cast<ClickData*>(p); }, GConnectFlags(0));
        if (!e.accelerator.empty()) {
          guint key = 0;
          GdkModifierType mods{};
          gtk_accelerator_parse(menu::gtk_accelerator(e.accelerator).c_str(), &key, &mods);
          GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
          if (GTK_IS_ACCEL_LABEL(child) && key) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, mods);
        }
        w->menu_items[e.id] = item;
      } else {
        item = gtk_menu_item_new_with_label(e.label.c_str());
        struct StdData {
          Shell* shell;
          AppWindow* win;
          menu::StandardAction action;
        };
        auto* sd = new StdData{this, w, e.standard};
        g_signal_connect_data(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
                                auto* d = static_cast<StdData*>(p);
                                using A = menu::StandardAction;
                                auto* v = d->win->view;
                                switch (d->action) {
                                  case A::Quit: d->shell->quit(); break;
                                  case A::Minimize: gtk_window_iconify(d->win->window); break;
                                  case A::Maximize:
                                    if (d->win->maximized) gtk_window_unmaximize(d->win->window);
                                    else gtk_window_maximize(d->win->window);
                                    break;
                                  case A::CloseWindow: gtk_window_close(d->win->window); break;
                                  case A::Undo: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_UNDO); break;
                                  case A::Redo: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_REDO); break;
                                  case A::Cut: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_CUT); break;
                                  case A::Copy: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_COPY); break;
                                  case A::Paste: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_PASTE); break;
                                  case A::SelectAll:
                                    webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_SELECT_ALL);
                                    break;
                                  case A::About:
                                    gtk_show_about_dialog(d->win->window, "program-name", "Velto", "version",
                                                          lib::kAppVersion, nullptr);
                                    break;
                                  case A::None: break;
                                }
                              }),
                              sd, [](gpointer p, GClosure*) { delete static_cast<StdData*>(p); }, GConnectFlags(0));
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

void Shell::set_menu_items_enabled(const std::vector<std::string>& ids, bool enabled) {
  auto found = menu_state_.set_items_enabled(ids, enabled);
  post([this, found, enabled] {
    for (auto& w : windows_)
      for (const auto& id : found)
        if (auto it = w->menu_items.find(id); it != w->menu_items.end()) gtk_widget_set_sensitive(it->second, enabled);
  });
}

// ---- services -------------------------------------------------------------------------

void Shell::present_main_window() {
  on_main([this] {
    if (AppWindow* w = main_window()) {
      gtk_window_deiconify(w->window);
      gtk_widget_show(GTK_WIDGET(w->window));
      gtk_window_present(w->window);
    }
  });
}

void Shell::clipboard_set_text(const std::string& text) {
  on_main([&] {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) throw CommandError("Native clipboard command failed: no clipboard");
    gtk_clipboard_set_text(cb, text.data(), static_cast<gint>(text.size()));
    gtk_clipboard_store(cb);
  });
}

std::string Shell::clipboard_get_text() {
  return on_main([] {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) throw CommandError("Failed to read native clipboard text: no clipboard");
    gchar* t = gtk_clipboard_wait_for_text(cb);
    std::string out = t ? t : "";
    g_free(t);
    return out;
  });
}

void Shell::set_window_min_size(const std::string& label, double min_w, double min_h, bool grow) {
  on_main([&] {
    AppWindow* w = find(label);
    if (!w) throw CommandError(fmt::format("window not found: {}", label));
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
    std::string a = action ? text::ascii_lower(action) : "toggle-maximize";
    g_free(action);
    if (a == "minimize") gtk_window_iconify(w->window);
    else if (a == "none" || a == "lower" || a == "menu") return;
    else if (w->maximized) gtk_window_unmaximize(w->window);
    else gtk_window_maximize(w->window);
  });
}

// ---- global shortcut ------------------------------------------------------------------

void Shell::on_global_shortcut(const char*, void* self) {
  entry_points::dispatch_route(static_cast<Shell*>(self)->state(), entry_points::OpenFindExpert{});
}

void Shell::register_global_shortcut() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d || !GDK_IS_X11_DISPLAY(d)) {
    log::warn("velto_lib::entry_points", "Failed to register Cmd+Shift+T global shortcut: {}",
              "global shortcuts need an X11 session");
    return;
  }
  keybinder_init();
  if (!keybinder_bind("<Super><Shift>T", on_global_shortcut, this))
    log::warn("velto_lib::entry_points", "Failed to register Cmd+Shift+T global shortcut: {}",
              "the key combination is taken");
}

// ---- events ---------------------------------------------------------------------------

void Shell::deliver_event(const std::string& target, const std::string& event, const Json& payload) {
  std::string script = fmt::format("window.__VELTO__&&window.__VELTO__.__emit({},{});", Json(event).dump(),
                                   payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  for (auto& w : windows_) {
    if (!target.empty() && w->label != target) continue;
    if (!is_app_uri(webkit_web_view_get_uri(w->view) ? webkit_web_view_get_uri(w->view) : "")) continue;
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void Shell::deliver_channel(std::uint64_t id, const Json& message) {
  std::pair<std::string, std::uint64_t> to;
  {
    std::lock_guard<std::mutex> l(channels_mu_);
    auto it = channels_.find(id);
    if (it == channels_.end()) return;
    to = it->second;
  }
  AppWindow* w = find(to.first);
  if (!w) return;
  std::string script = fmt::format("window.__VELTO__&&window.__VELTO__.__channel({},{});", to.second,
                                   message.dump(-1, ' ', false, Json::error_handler_t::replace));
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Channel ids are counted per page; the host gives each its own process-wide id.
Json Shell::rewrite_channels(AppWindow* w, Json args) {
  if (!args.is_object()) return args;
  static const std::string prefix = "__CHANNEL__:";
  for (auto& [k, v] : args.items()) {
    if (!v.is_string()) continue;
    const auto& s = v.get_ref<const std::string&>();
    if (!text::starts_with(s, prefix) || s.size() == prefix.size() || s.size() > prefix.size() + 15) continue;
    if (!std::all_of(s.begin() + prefix.size(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::uint64_t page_id = std::stoull(s.substr(prefix.size()));
    std::lock_guard<std::mutex> l(channels_mu_);
    std::uint64_t global = next_channel_++;
    channels_[global] = {w->label, page_id};
    v = prefix + std::to_string(global);
  }
  return args;
}

// ---- bridge ---------------------------------------------------------------------------

gboolean Shell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) {
  struct Ctx {
    Shell* shell;
    std::string label;
  };
  auto* ctx = static_cast<Ctx*>(data);
  AppWindow* w = ctx->shell->find(ctx->label);
  if (!w) return FALSE;
  gchar* s = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string text = s ? s : "";
  g_free(s);
  ctx->shell->handle_call(w, text, reply, value);
  return TRUE;
}

void Shell::handle_call(AppWindow* w, const std::string& text, WebKitScriptMessageReply* reply, JSCValue* value) {
  webkit_script_message_reply_ref(reply);
  JSCContext* jsctx = jsc_value_get_context(value);
  g_object_ref(jsctx);
  // The reply is the text {"ok":..,"value":..}; `reply_text` sends it once.
  auto reply_text = [reply, jsctx](const std::string& t) {
    JSCValue* js = jsc_value_new_string(jsctx, t.c_str());
    webkit_script_message_reply_return_value(reply, js);
    g_object_unref(js);
    webkit_script_message_reply_unref(reply);
    g_object_unref(jsctx);
  };
  auto answer = [reply_text](bool ok, const Json& v) {
    Json out = {{"ok", ok}, {"value", v}};
    reply_text(out.dump(-1, ' ', false, Json::error_handler_t::replace));
  };

  // Only pages of the app's own origin may call, in windows of this app.
  const char* uri_c = webkit_web_view_get_uri(w->view);
  std::string uri = uri_c ? uri_c : "";
  std::string origin = origin_of(uri);
  if (!is_app_uri(uri)) {
    log::warn("velto_lib", "refused a call from {}", origin);
    return answer(false, fmt::format("Calls from {} are not allowed", origin.empty() ? "this page" : origin));
  }
  Json msg;
  try {
    msg = json::parse(text, {.reject_duplicate_keys = true});
  } catch (const std::exception& e) {
    return answer(false, fmt::format("invalid message: {}", e.what()));
  }
  if (!msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string())
    return answer(false, "invalid message: missing command name");
  std::string cmd = msg["cmd"].get<std::string>();
  Json args = msg.contains("args") ? msg["args"] : Json::object();

  // A test hook, present only while a test drives the app: the menu items' states.
  if (options_.automation && cmd == "velto-test|menu_enabled") {
    auto state = menu_state_.enabled(opt_string(args, "id"));
    return answer(true, state ? Json(*state) : Json(nullptr));
  }

  if (is_plugin_command(cmd)) {
    if (auto refused = check_plugin_command(cmd, w->label)) return answer(false, *refused);
    bool deferred = false;
    auto later = [answer](bool ok, Json v) { answer(ok, v); };
    try {
      Json v = handle_plugin(w, cmd, args, later, deferred);
      if (!deferred) answer(true, v);
    } catch (const std::exception& e) {
      if (!deferred) answer(false, std::string(e.what()));
    }
    return;
  }

  lib::Call call;
  call.name = cmd;
  call.args = rewrite_channels(w, std::move(args));
  call.caller.window_label = w->label;
  call.caller.origin = origin;
  auto shared_answer = std::make_shared<std::function<void(bool, Json)>>(answer);
  auto shared_text = std::make_shared<std::function<void(const std::string&)>>(reply_text);
  bool known = dispatcher_->dispatch(std::move(call), [shared_answer, shared_text](lib::Answer a) {
    if (a.ok && a.raw) {
      // Already compact JSON text: wrapped as it is, never parsed or dumped again.
      auto text = std::make_shared<std::string>();
      text->reserve(a.raw->size() + 24);
      *text += "{\"ok\":true,\"value\":";
      *text += a.raw->view();
      *text += '}';
      post([shared_text, text] { (*shared_text)(*text); });
      return;
    }
    post([shared_answer, a = std::move(a)] { (*shared_answer)(a.ok, a.value); });
  });
  if (!known) answer(false, lib::Dispatcher::not_found_message(cmd));
}


Json Shell::handle_plugin(AppWindow* w, const std::string& cmd, const Json& args,
                          const std::function<void(bool, Json)>& later, bool& deferred) {
  const std::string name = cmd.substr(std::string_view("plugin:").size());
  auto not_found = [&]() -> Json { throw CommandError(fmt::format("Command {} not found", cmd)); };
  Json options = args.is_object() && args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();

  // windows: the calling window
  if (name == "window|start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(w->window, 1, x, y, GDK_CURRENT_TIME);
    return nullptr;
  }
  if (name == "window|start_resize_dragging") {
    static const std::map<std::string, GdkWindowEdge> edges = {
        {"North", GDK_WINDOW_EDGE_NORTH},         {"South", GDK_WINDOW_EDGE_SOUTH},
        {"East", GDK_WINDOW_EDGE_EAST},           {"West", GDK_WINDOW_EDGE_WEST},
        {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST}, {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
        {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST}, {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST}};
    auto it = edges.find(opt_string(args, "value"));
    if (it == edges.end()) throw CommandError(fmt::format("unknown resize direction `{}`", opt_string(args, "value")));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_resize_drag(w->window, it->second, 1, x, y, GDK_CURRENT_TIME);
    return nullptr;
  }
  if (name == "window|minimize") return gtk_window_iconify(w->window), nullptr;
  if (name == "window|toggle_maximize" || name == "window|internal_toggle_maximize") {
    if (w->maximized) gtk_window_unmaximize(w->window);
    else gtk_window_maximize(w->window);
    return nullptr;
  }
  if (name == "window|close") {
    if (w->label == "main") quit();
    else gtk_window_close(w->window);
    return nullptr;
  }
  if (name == "window|set_title") return gtk_window_set_title(w->window, opt_string(args, "value").c_str()), nullptr;
  if (name == "window|title") return gtk_window_get_title(w->window) ? gtk_window_get_title(w->window) : "";
  if (name == "window|is_maximized") return w->maximized;
  if (name == "window|is_minimized") return w->minimized;
  if (name == "window|is_fullscreen") return w->fullscreen;
  if (name == "window|is_focused") return static_cast<bool>(gtk_window_is_active(w->window));
  if (name == "window|is_visible") return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w->window)));
  if (name == "window|is_decorated") return static_cast<bool>(gtk_window_get_decorated(w->window));
  if (name == "window|is_resizable") return static_cast<bool>(gtk_window_get_resizable(w->window));
  if (name == "window|is_closable" || name == "window|is_maximizable" || name == "window|is_minimizable" ||
      name == "window|is_enabled")
    return true;
  if (name == "window|is_always_on_top") return false;
  if (name == "window|scale_factor") return gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
  if (name == "window|inner_size" || name == "window|outer_size") {
    int cw = 0, ch = 0, s = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
    gtk_window_get_size(w->window, &cw, &ch);
    return Json{{"width", cw * s}, {"height", ch * s}};
  }
  if (name == "window|inner_position" || name == "window|outer_position") {
    int x = 0, y = 0, s = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
    gtk_window_get_position(w->window, &x, &y);
    return Json{{"x", x * s}, {"y", y * s}};
  }
  if (name == "window|get_all_windows") {
    Json out = Json::array();
    for (auto& win : windows_) out.push_back(win->label);
    return out;
  }
  if (name == "window|theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark ? "dark" : "light";
  }
  if (name == "webview|create_webview_window") {
    std::string label = opt_string(options, "label");
    if (!valid_label(label))
      throw CommandError("Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
    if (find(label)) throw CommandError(fmt::format("a webview with label `{}` already exists", label));
    std::string url = opt_string(options, "url");
    if (url.empty()) url = "/";
    if (url.find("://") != std::string::npos && !is_app_uri(url))
      throw CommandError(fmt::format("Not allowed to open {} in an app window", url));
    auto num = [&](const char* k, int dflt) {
      return options.contains(k) && options[k].is_number() ? static_cast<int>(options[k].get<double>()) : dflt;
    };
    bool resizable = !options.contains("resizable") || !options["resizable"].is_boolean() || options["resizable"].get<bool>();
    bool decorations = options.contains("decorations") && options["decorations"].is_boolean() && options["decorations"].get<bool>();
    std::string title = opt_string(options, "title");
    AppWindow* nw = create_window(label, url, title.empty() ? "Velto" : title, std::max(200, num("width", 800)),
                                  std::max(200, num("height", 600)), resizable, decorations);
    gtk_widget_show_all(GTK_WIDGET(nw->window));
    return nullptr;
  }
  if (name == "webview|get_all_webviews") {
    Json out = Json::array();
    for (auto& win : windows_) out.push_back({{"label", win->label}, {"windowLabel", win->label}});
    return out;
  }
  if (name == "webview|internal_toggle_devtools") {
    if (auto* insp = webkit_web_view_get_inspector(w->view)) webkit_web_inspector_show(insp);
    return nullptr;
  }

  // events between the app's windows
  if (name == "event|listen" || name == "event|unlisten") return nullptr;
  if (name == "event|emit" || name == "event|emit_to") {
    std::string event = opt_string(args, "event");
    if (event.empty()) throw CommandError("missing event name");
    Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
    std::string target = name == "event|emit_to" ? opt_string(args, "target") : "";
    if (name == "event|emit_to" && target.empty()) throw CommandError("missing target window");
    post([this, target, event, payload] { deliver_event(target, event, payload); });
    return nullptr;
  }

  // dialogs
  const bool test_hook = options_.automation;
  if (name == "dialog|open" || name == "dialog|save") {
    bool directory = options.value("directory", false);
    bool multiple = options.value("multiple", false);
    if (test_hook) {
      // While a test drives the app, the picker answers from VELTO_TEST_DIALOG_ANSWER
      // in place of the user's click ("" or unset: cancelled).
      const char* a = g_getenv("VELTO_TEST_DIALOG_ANSWER");
      if (!a || !*a) return nullptr;
      return multiple ? Json::array({a}) : Json(a);
    }
    bool save = name == "dialog|save";
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = opt_string(options, "title");
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), w->window, action,
                                                                nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple && !save);
    std::string def = opt_string(options, "defaultPath");
    if (!def.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), def.c_str());
    struct Pending {
      std::function<void(bool, Json)> answer;
      bool multiple;
    };
    auto* p = new Pending{later, multiple && !save};
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                       auto* p = static_cast<Pending*>(data);
                       Json result = nullptr;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                         Json list = Json::array();
                         for (GSList* f = files; f; f = f->next) {
                           list.push_back(static_cast<char*>(f->data));
                           g_free(f->data);
                         }
                         g_slist_free(files);
                         if (p->multiple) result = list;
                         else if (!list.empty()) result = list[0];
                       }
                       p->answer(true, result);
                       delete p;
                       g_object_unref(d);
                     }),
                     p);
    deferred = true;
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return nullptr;
  }
  if (name == "dialog|message" || name == "dialog|confirm" || name == "dialog|ask") {
    bool question = name != "dialog|message";
    if (test_hook) {
      const char* a = g_getenv("VELTO_TEST_CONFIRM_ANSWER");
      return question ? Json(!(a && std::string(a) == "false")) : Json(nullptr);
    }
    std::string message = opt_string(args, "message");
    GtkWidget* d = gtk_message_dialog_new(w->window, GTK_DIALOG_MODAL, question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          question ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message.c_str());
    std::string title = opt_string(args, "title");
    gtk_window_set_title(GTK_WINDOW(d), title.empty() ? "Velto" : title.c_str());
    struct Pending {
      std::function<void(bool, Json)> answer;
      bool question;
    };
    auto* p = new Pending{later, question};
    g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dlg, gint response, gpointer data) {
                       auto* p = static_cast<Pending*>(data);
                       p->answer(true, p->question ? Json(response == GTK_RESPONSE_OK) : Json(nullptr));
                       delete p;
                       gtk_widget_destroy(GTK_WIDGET(dlg));
                     }),
                     p);
    deferred = true;
    gtk_widget_show(d);
    return nullptr;
  }

  // opener
  if (name == "opener|open_url") return open_url(opt_string(args, "url")), nullptr;
  if (name == "opener|reveal_item_in_dir") return reveal_item_in_dir(opt_string(args, "path")), nullptr;

  // process
  if (name == "process|restart") {
    restart_ = true;
    post([this] { quit(); });
    return nullptr;
  }
  if (name == "process|exit") {
    exit_code_ = args.contains("code") && args["code"].is_number_integer() ? args["code"].get<int>() : 0;
    post([this] { quit(); });
    return nullptr;
  }

  // notifications
  if (name == "notification|is_permission_granted") return true;
  if (name == "notification|request_permission" || name == "notification|permission_state") return "granted";
  if (name == "notification|notify" || name == "notification|show") {
    Json o = options.empty() ? args : options;
    std::string title = opt_string(o, "title"), body = opt_string(o, "body");
    GNotification* n = g_notification_new(title.empty() ? "Velto" : title.c_str());
    if (!body.empty()) g_notification_set_body(n, body.c_str());
    g_application_send_notification(G_APPLICATION(app_), nullptr, n);
    g_object_unref(n);
    return nullptr;
  }

  // application information and deep links
  if (name == "app|version") return lib::kAppVersion;
  if (name == "app|name") return "Velto";
  if (name == "app|identifier") return kAppId;
  if (name == "app|framework_version")
    return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
  if (name == "app|bundle_type") return nullptr;
  if (name == "app|register_listener" || name == "app|remove_listener") return nullptr;
  if (name == "deep-link|get_current") {
    if (launch_urls_.empty()) return nullptr;
    return Json(launch_urls_);
  }
  if (name == "global-shortcut|is_registered") return false;
  return not_found();
}

// ---- schemes --------------------------------------------------------------------------

void finish(WebKitURISchemeRequest* req, int status, const std::string& content_type,
            const std::vector<std::pair<std::string, std::string>>& headers, std::string body) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(resp, status, nullptr);
  webkit_uri_scheme_response_set_content_type(resp, content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers replace the response's own, so they carry the type as well.
  soup_message_headers_append(h, "Content-Type", content_type.c_str());
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void Shell::on_app_scheme(WebKitURISchemeRequest* req, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(req);
  std::optional<AppAssetResponse> r;
  try {
    r = serve_app_asset(embedded_assets(), path ? path : "/", os_random64);
  } catch (const std::exception& e) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", e.what());
    webkit_uri_scheme_request_finish_error(req, err);
    g_error_free(err);
    return;
  }
  if (!r) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(req, err);
    g_error_free(err);
    return;
  }
  std::vector<std::pair<std::string, std::string>> headers = {{"X-Content-Type-Options", "nosniff"}};
  if (r->csp) headers.emplace_back("Content-Security-Policy", *r->csp);
  finish(req, 200, r->content_type, headers, std::move(r->body));
}

void Shell::on_asset_scheme(WebKitURISchemeRequest* req, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  const char* path = webkit_uri_scheme_request_get_path(req);
  std::string range;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req))
    if (const char* r = soup_message_headers_get_one(h, "Range")) range = r;
  AssetResponse r = serve_asset(asset_scope_roots(s->state()), path ? path : "", range);
  r.headers.emplace_back("Access-Control-Allow-Origin", kAppOrigin);
  if (r.status >= 400) log::debug("velto_lib", "asset request refused: {}", r.body);
  finish(req, r.status, r.content_type, r.headers, std::move(r.body));
}

void Shell::on_foreign_scheme(WebKitURISchemeRequest* req, gpointer) {
  finish(req, 200, "text/html; charset=utf-8", {},
         "<!doctype html><title>Another origin</title><p id=\"foreign\">A page of another origin.</p>");
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
  auto* s = static_cast<Shell*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri_c = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = uri_c ? uri_c : "";
  bool own = is_app_uri(uri) || uri == "about:blank" ||
             (s->options_.automation && text::starts_with(uri, std::string(kForeignScheme) + ":"));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // App windows never leave the app: outside links go to the system's handler.
  webkit_policy_decision_ignore(decision);
  if (opener_url_allowed(uri) && webkit_navigation_action_is_user_gesture(action)) {
    try {
      open_url(uri);
    } catch (const std::exception& e) {
      log::warn("velto_lib", "Failed to open {}: {}", uri, e.what());
    }
  }
  return TRUE;
}

}  // namespace

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--automation") o.automation = true;
    else if (a == "--native-menu") o.native_menu = true;
    else o.args.push_back(a);
  }
  if (const char* m = std::getenv("VELTO_NATIVE_MENU"); m && std::string(m) == "1") o.native_menu = true;
  return o;
}

int run_desktop(int argc, char** argv) {
  log::set_sink([](log::Level level, std::string_view target, std::string_view message) {
    static const bool debug = [] {
      const char* v = std::getenv("VELTO_LOG");
      return v && std::string(v) == "debug";
    }();
    if (level == log::Level::Debug && !debug) return;
    const char* name = level == log::Level::Warn ? "WARN" : level == log::Level::Info ? "INFO" : "DEBUG";
    std::fprintf(stderr, "[%s %.*s] %.*s\n", name, int(target.size()), target.data(), int(message.size()),
                 message.data());
  });
  Shell shell(parse_options(argc, argv));
  return shell.run(argc, argv);
}

}  // namespace velto::platform::gtk
