// Start-up, command lines of later launches, deep links, the global shortcut, and
// quitting: every window is asked to close before the application ends.
#include "shell/gtk/desktop_shell.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>

#include <vector>

#include "core/log.h"
#include "lib/shutdown.h"
#include "mcp/ws_bridge.h"
#include "platform/opener.h"
#include "platform/preferred_languages.h"
#include "shell/entry_points/deep_link.h"
#include "shell/entry_points/startup_tasks.h"
#include "shell/gtk/shell.h"
#include "velto/version.h"
#include "window_state/window_state.h"

#include <glib-unix.h>
#include <keybinder.h>

namespace velto::shell::gtk {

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

namespace {
// Main-thread calls posted and not yet run, by number; none are taken once the loop ended.
struct MainThreadCalls {
  std::mutex mutex;
  bool ended = false;
  std::uint64_t next = 0;
  std::map<std::uint64_t, std::function<void()>> waiting;
};
MainThreadCalls& main_thread_calls() {
  static MainThreadCalls calls;
  return calls;
}
}  // namespace

bool post_while_running(std::function<void()> fn) {
  auto& calls = main_thread_calls();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(calls.mutex);
    if (calls.ended) return false;
    id = calls.next++;
    calls.waiting.emplace(id, std::move(fn));
  }
  post([id] {
    auto& calls = main_thread_calls();
    std::function<void()> call;
    {
      std::lock_guard lock(calls.mutex);
      auto it = calls.waiting.find(id);
      if (it == calls.waiting.end()) return;
      call = std::move(it->second);
      calls.waiting.erase(it);
    }
    call();
  });
  return true;
}

void end_main_thread_calls() {
  std::map<std::uint64_t, std::function<void()>> dropped;
  {
    auto& calls = main_thread_calls();
    std::lock_guard lock(calls.mutex);
    calls.ended = true;
    dropped.swap(calls.waiting);
  }
  // Dropped here, outside the lock: their callers' waits end with an error.
}

AppWindow* WindowRef::window() const { return shell->find(label); }

void HostEventSink::emit(std::string_view event, const Json& payload) {
  std::string e(event);
  Json p = payload;
  post([this, e, p] { shell_->deliver_event("", e, p); });
}

void HostEventSink::emit_to(std::string_view window, std::string_view event, const Json& payload) {
  std::string t(window), e(event);
  Json p = payload;
  // An empty label would mean every window here: a send to one window never widens.
  if (t.empty()) return;
  post([this, t, e, p] { shell_->deliver_event(t, e, p); });
}

void HostEventSink::send_channel(std::uint64_t id, const Json& message) {
  Json m = message;
  post([this, id, m] { shell_->deliver_channel(id, m); });
}

Shell::Shell(Options options) : options_(std::move(options)) {
  sink_ = std::make_shared<HostEventSink>(this);
  state_ = std::make_unique<lib::AppState>(sink_);
  state_->shell = this;
  dispatcher_ = std::make_unique<lib::Dispatcher>(*state_);
}

// ---- start-up -------------------------------------------------------------------------

int Shell::run(int argc, char** argv) {
  g_set_prgname(kProgramName);
  auto make_app = [&](GApplicationFlags flags) {
    app_ = gtk_application_new(kAppId, flags);
    g_signal_connect(app_, "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
    g_signal_connect(app_, "shutdown", G_CALLBACK(on_shutdown), this);
  };
  make_app(G_APPLICATION_HANDLES_COMMAND_LINE);
  // Registering runs "startup", which already shows the main window: a SIGTERM from then on
  // must quit the way Quit does (frame saved), so the handlers go in first. The sources wait
  // for the main loop; a second instance, which hands over and ends, takes them off again.
  const guint term_source = g_unix_signal_add(SIGTERM, on_quit_signal, this);
  const guint int_source = g_unix_signal_add(SIGINT, on_quit_signal, this);
  GError* err = nullptr;
  if (!g_application_register(G_APPLICATION(app_), nullptr, &err)) {
    // Without a session bus there is no single-instance hand-over; run on our own.
    log::warn("velto_lib", "Running without single-instance hand-over: {}", err ? err->message : "unknown error");
    if (err) g_error_free(err);
    g_object_unref(app_);
    make_app(static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_NON_UNIQUE));
  }
  if (g_application_get_is_remote(G_APPLICATION(app_))) {
    g_source_remove(term_source);
    g_source_remove(int_source);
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
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(kWindowIconRgba, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                             kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  context_ = webkit_web_context_new();
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The page's navigator.languages come from here, not from LANGUAGE, which WebKitGTK does
  // not read: without this a user whose language is set there gets an English interface
  // after an onboarding shown in their language.
  if (auto languages = platform::preferred_languages(); !languages.empty()) {
    std::vector<const gchar*> list;
    for (const auto& l : languages) list.push_back(l.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context_, list.data());
  }
  register_schemes();
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    // The opener hands nothing to the desktop while a test drives the app.
    platform::set_uri_launcher([](const std::string& uri) { log::info("velto_lib", "opener (automation): {}", uri); });
  }
  register_global_shortcut();
}

void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAppName);
  webkit_application_info_set_version(info, build::kVersionMajor, build::kVersionMinor, build::kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* Shell::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  s->ensure_main_window();
  return s->main_window()->view;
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

// ---- closing and quitting -------------------------------------------------------------

gboolean Shell::on_quit_signal(gpointer self) {
  static_cast<Shell*>(self)->quit();
  return G_SOURCE_CONTINUE;
}

void Shell::request_close(const std::string& label) { run_close_steps(closing_.close(label)); }

void Shell::quit() {
  // The frame is taken now, while the main window is still there.
  if (auto f = present_normal_frame()) window_state::cache_frame(*state_, *f);
  run_close_steps(closing_.quit());
}

void Shell::run_close_steps(const CloseSteps& steps) {
  for (const auto& step : steps) {
    if (step.kind == CloseStep::Quit) {
      quit_now();
      continue;
    }
    AppWindow* w = find(step.window);
    if (!w) continue;
    if (step.kind == CloseStep::Close) {
      gtk_widget_destroy(GTK_WIDGET(w->window));  // remove_window reports it closed
      continue;
    }
    // Ask: the timer first, so that a page that never answers is closed all the same.
    if (w->close_timer) g_source_remove(w->close_timer);
    w->close_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(kCloseAnswerTimeout.count()),
                                        on_close_timeout, new WindowRef{this, w->label},
                                        [](gpointer p) { WindowRef::free(p); });
    ask_page_to_close(w);
  }
}

gboolean Shell::on_close_timeout(gpointer p) {
  auto* ref = static_cast<WindowRef*>(p);
  if (AppWindow* w = ref->window()) w->close_timer = 0;  // this source ends here
  Shell* s = ref->shell;
  if (s->closing_.waiting_for(ref->label))
    log::info("velto_lib", "window {} did not answer its close request within {} ms; closing it", ref->label,
              kCloseAnswerTimeout.count());
  s->run_close_steps(s->closing_.timed_out(ref->label));
  return G_SOURCE_REMOVE;
}

void Shell::quit_now() {
  if (auto f = present_normal_frame()) window_state::cache_frame(*state_, *f);
  window_state::save_main_window_frame(*state_, std::nullopt);
  g_application_quit(G_APPLICATION(app_));
}

void Shell::on_shutdown(GApplication*, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  // The loop has ended: window and clipboard calls of commands still running fail now.
  end_main_thread_calls();
  // The frame goes to disk before the bridge child is stopped.
  window_state::save_main_window_frame(*s->state_, s->present_normal_frame());
  mcp::stop_ws_bridge_child(*s->state_);
  // Then the modules' own children (running agent programs).
  lib::run_shutdown_steps();
}

// ---- the shell's interface ------------------------------------------------------------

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
  // The shell, its state and its worker lanes are never taken down: the process ends as
  // soon as the loop has ended and the quitting steps are done, without waiting for
  // asynchronous commands still running (a git network run may take minutes); their
  // child processes stay as they are.
  auto* shell = new Shell(parse_options(argc, argv));
  const int status = shell->run(argc, argv);
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace velto::shell::gtk
