// The page <-> host bridge: calls from the page (plugin commands and the app's own
// commands), their answers, push events and channel messages to the pages, and the
// close request a page gets before its window goes.
#include <algorithm>

#include "core/log.h"
#include "core/text.h"
#include "platform/capability.h"
#include "shell/gtk/shell.h"

namespace velto::shell::gtk {
namespace {

std::string dump(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string page_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

void run_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A key press and release given to GTK as GDK gives it one read from the X server: the
// window's accelerators see it first, then the focused web view.
void deliver_key(GtkWindow* window, guint keyval, GdkModifierType mods) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window));
  if (!target) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  guint16 code = 0;
  guint8 group = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) {
    code = static_cast<guint16>(keys[0].keycode);
    group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->key.window = GDK_WINDOW(g_object_ref(target));
    e->key.time = GDK_CURRENT_TIME;
    e->key.state = mods;
    e->key.keyval = keyval;
    e->key.hardware_keycode = code;
    e->key.group = group;
    if (keyboard) gdk_event_set_device(e, keyboard);
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  std::string_view o = kAppOrigin;
  if (!text::starts_with(uri, o)) return false;
  return uri.size() == o.size() || std::string_view("/?#").find(uri[o.size()]) != std::string_view::npos;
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

// ---- calls from the page --------------------------------------------------------------

gboolean Shell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) {
  auto* ref = static_cast<WindowRef*>(data);
  AppWindow* w = ref->window();
  if (!w) return FALSE;
  gchar* s = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string text = s ? s : "";
  g_free(s);
  ref->shell->handle_call(w, text, reply, value);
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
  auto answer = [reply_text](bool ok, const Json& v) { reply_text(dump(Json{{"ok", ok}, {"value", v}})); };

  // Only pages of the app's own origin may call, in windows of this app.
  std::string uri = page_uri(w->view);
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
  // A page that can inflate asks for large answers in gzip form (bridge.js).
  const bool gzip_bulk = msg.contains("bulk") && msg["bulk"] == "gzip";

  // A test hook, present only while a test drives the app: the menu items' states.
  if (options_.automation && cmd == "velto-test|menu_enabled") {
    auto state = menu_state_.enabled(opt_string(args, "id"));
    return answer(true, state ? Json(*state) : Json(nullptr));
  }
  // Another test hook: asks for a window size as a person dragging its edge would; the
  // window's minimum size still applies.
  if (options_.automation && cmd == "velto-test|resize_window") {
    int width = args.contains("width") && args["width"].is_number() ? args["width"].get<int>() : 0;
    int height = args.contains("height") && args["height"].is_number() ? args["height"].get<int>() : 0;
    if (width <= 0 || height <= 0) return answer(false, "invalid window size");
    gtk_window_resize(w->window, width, height);
    return answer(true, nullptr);
  }

  // Another test hook: a key pressed in this window as on the keyboard, in GTK's form
  // ("<Control>BackSpace"). The driver's own key actions reach the page without passing the
  // window's accelerators; this one passes them first. It is handed over once the call has
  // answered, from the main loop.
  if (options_.automation && cmd == "velto-test|press_key") {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(opt_string(args, "accelerator").c_str(), &key, &mods);
    if (!key) return answer(false, "invalid accelerator");
    struct Press {
      WindowRef ref;
      guint key;
      GdkModifierType mods;
    };
    answer(true, nullptr);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* press = static_cast<Press*>(p);
          if (AppWindow* target = press->ref.window()) deliver_key(target->window, press->key, press->mods);
          return G_SOURCE_REMOVE;
        },
        new Press{{this, w->label}, key, mods}, [](gpointer p) { delete static_cast<Press*>(p); });
    return;
  }

  // Another test hook: file URIs handed to the window as a drop from the desktop would be.
  if (options_.automation && cmd == "velto-test|drop_files") {
    std::vector<std::string> uris;
    if (args.contains("uris") && args["uris"].is_array())
      for (const auto& u : args["uris"])
        if (u.is_string()) uris.push_back(u.get<std::string>());
    static std::uintptr_t next_drag = 1;
    std::uintptr_t drag = next_drag++;
    w->drops.data(drag, paths_from_uris(uris));
    if (auto paths = w->drops.drop(drag)) deliver_dropped_files(w, *paths);
    return answer(true, nullptr);
  }

  if (platform::is_plugin_command(cmd)) {
    if (auto refused = platform::check_plugin_command(cmd, w->label)) return answer(false, *refused);
    static const Json no_options = Json::object();
    const Json& options = args.is_object() && args.contains("options") && args["options"].is_object()
                              ? args["options"]
                              : no_options;
    std::string name = cmd.substr(std::string_view("plugin:").size());
    PluginCall call{*this, *w, name, args, options, answer};
    try {
      Json v = handle_plugin(call);
      if (!call.deferred) answer(true, v);
    } catch (const std::exception& e) {
      if (!call.deferred) answer(false, std::string(e.what()));
    }
    return;
  }

  // The call's channels are done once it has answered: every message they carry was
  // posted before the answer, and posted tasks run in order.
  auto channel_ids = channels_.rewrite(w->label, cmd, args);
  lib::Call call;
  call.name = cmd;
  call.args = std::move(args);
  call.caller.window_label = w->label;
  call.caller.origin = origin;
  auto shared_answer = std::make_shared<std::function<void(bool, Json)>>(answer);
  auto shared_text = std::make_shared<std::function<void(const std::string&)>>(reply_text);
  bool known = dispatcher_->dispatch(std::move(call), [this, shared_answer, shared_text, channel_ids, gzip_bulk,
                                                      label = w->label](lib::Answer a) {
    if (a.ok && a.raw && a.raw->size() >= BulkReplies::kMinBytes) {
      // A large answer waits as bytes for the page to fetch over the app's scheme (bridge.js),
      // compressed here, off the main loop, when the page asked for that.
      auto bytes = std::make_shared<std::string>();
      if (gzip_bulk) {
        try {
          *bytes = BulkReplies::gzip(a.raw->view());
        } catch (const std::exception& e) {
          log::warn("velto_lib", "{}; sent as it is", e.what());
          *bytes = std::string(a.raw->view());
        }
      } else {
        *bytes = std::string(a.raw->view());
      }
      post([this, shared_text, bytes, channel_ids, label] {
        channels_.drop(channel_ids);
        std::string token = bulk_.put(label, std::move(*bytes));
        (*shared_text)(fmt::format("{{\"ok\":true,\"bulk\":\"{}\"}}", token));
      });
      return;
    }
    if (a.ok && a.raw) {
      // Already compact JSON text: wrapped as it is, never parsed or dumped again.
      auto text = std::make_shared<std::string>();
      text->reserve(a.raw->size() + 24);
      *text += "{\"ok\":true,\"value\":";
      *text += a.raw->view();
      *text += '}';
      post([this, shared_text, text, channel_ids] {
        channels_.drop(channel_ids);
        (*shared_text)(*text);
      });
      return;
    }
    post([this, shared_answer, channel_ids, a = std::move(a)] {
      channels_.drop(channel_ids);
      (*shared_answer)(a.ok, a.value);
    });
  });
  if (!known) {
    channels_.drop(channel_ids);
    answer(false, lib::Dispatcher::not_found_message(cmd));
  }
}

// ---- to the pages ---------------------------------------------------------------------

void Shell::deliver_event(const std::string& target, const std::string& event, const Json& payload) {
  std::string script = fmt::format("window.__VELTO__&&window.__VELTO__.__emit({},{});", dump(Json(event)), dump(payload));
  for (auto& w : windows_) {
    if (!target.empty() && w->label != target) continue;
    if (!is_app_uri(page_uri(w->view))) continue;
    run_script(w->view, script);
  }
}

void Shell::deliver_channel(std::uint64_t id, const Json& message) {
  auto route = channels_.find(id);
  if (!route) return;
  AppWindow* w = find(route->window);
  if (!w) return;
  run_script(w->view, fmt::format("window.__VELTO__&&window.__VELTO__.__channel({},{});", route->page_id, dump(message)));
}

void Shell::ask_page_to_close(AppWindow* w) {
  if (!is_app_uri(page_uri(w->view))) {
    // Not one of the app's pages: nothing there can hold unsaved text of ours.
    run_close_steps(closing_.answered(w->label, false));
    return;
  }
  // __emit answers how many listeners took the event.
  std::string script = fmt::format("(window.__VELTO__&&window.__VELTO__.__emit({},null))||0",
                                   dump(Json(std::string(kCloseRequestedEvent))));
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      on_close_request_delivered, new WindowRef{this, w->label});
}

void Shell::on_close_request_delivered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WindowRef> ref(static_cast<WindowRef*>(data));
  GError* err = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &err);
  bool listening = false;
  if (value) {
    listening = jsc_value_is_number(value) && jsc_value_to_int32(value) > 0;
    g_object_unref(value);
  } else {
    // A page that cannot run the script cannot answer either.
    log::debug("velto_lib", "close request to {} not delivered: {}", ref->label, err ? err->message : "unknown");
  }
  if (err) g_error_free(err);
  ref->shell->run_close_steps(ref->shell->closing_.answered(ref->label, listening));
}

}  // namespace velto::shell::gtk
