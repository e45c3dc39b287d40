// The framework commands the shell serves itself ("plugin:<plugin>|<command>"), one
// handler table per plugin. The capability check ran before any of these.
#include "core/error.h"
#include "core/log.h"
#include "platform/opener.h"
#include "shell/gtk/shell.h"
#include "velto/version.h"

namespace velto::shell::gtk {
namespace {

// Accepts 1 to 128 bytes of letters, digits and `-_/:`. The loop variable is unsigned char because
// std::isalnum is undefined for negative values, which a plain char can hold for bytes above 127.
bool valid_label(std::string_view label) {
  if (label.empty() || label.size() > 128) return false;
  for (unsigned char c : label)
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == ':')) return false;
  return true;
}

// Writes the pointer's position in root-window coordinates, which is what the
// gtk_window_begin_*_drag calls expect. Without a seat or pointer device x and y stay untouched,
// so callers must set them first; both drag handlers start from 0, 0.
void pointer_position(int& x, int& y) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
}

// Calls a GTK getter such as gtk_window_get_size and turns its logical pixels into device pixels,
// under the two key names the caller wants. At scale factor 2, an 800 by 600 window gives
// {"width": 1600, "height": 1200}.
Json scaled_pair(GtkWindow* w, const char* a, const char* b, void (*get)(GtkWindow*, gint*, gint*)) {
  int first = 0, second = 0, s = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  get(w, &first, &second);
  return Json{{a, first * s}, {b, second * s}};
}

// Decides by the tracked `maximized` field and only asks GTK for the change; the field is not
// updated here.
void toggle_maximize(AppWindow& w) {
  if (w.maximized) gtk_window_unmaximize(w.window);
  else gtk_window_maximize(w.window);
}

// ---- dialogs --------------------------------------------------------------------------

// A native dialog's answer, delivered when the user has chosen.
struct PendingDialog {
  // A copy of the call's `answer_later`. The first argument is the success flag, and both response
  // callbacks pass true, even for a cancelled dialog.
  std::function<void(bool, Json)> answer;
  bool flag;  // file chooser: several files; message dialog: a question
};

// Runs once the user has picked or cancelled. The answer is null on cancel, an array of paths when
// several files were allowed, and otherwise one path as a string.
void on_file_chosen(GtkNativeDialog* d, gint response, gpointer data) {
  // The callback takes ownership of the PendingDialog that file_dialog allocated, so it is freed
  // on every way out. That makes this a one-shot handler: a second response with the same data
  // would use freed memory.
  std::unique_ptr<PendingDialog> p(static_cast<PendingDialog*>(data));
  Json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    // GTK hands over both the list and the strings in it, so the loop frees each string and
    // g_slist_free then releases only the nodes.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
    Json list = Json::array();
    for (GSList* f = files; f; f = f->next) {
      list.push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    // The shape follows the request, not the number of files chosen: with `flag` set, a single
    // file still arrives as an array of one.
    if (p->flag) result = list;
    else if (!list.empty()) result = list[0];
  }
  p->answer(true, result);
  // Drops the reference that gtk_file_chooser_native_new gave to file_dialog. A native chooser is
  // not a widget, so it is released with unref instead of gtk_widget_destroy.
  g_object_unref(d);
}

void on_message_answered(GtkDialog* dlg, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> p(static_cast<PendingDialog*>(data));
  // A question answers true for OK and false for anything else, including Cancel and closing the
  // dialog by its window button. A plain message answers null whatever the response.
  p->answer(true, p->flag ? Json(response == GTK_RESPONSE_OK) : Json(nullptr));
  // The dialog was shown without gtk_dialog_run and stays on screen after a response until it is
  // destroyed here.
  gtk_widget_destroy(GTK_WIDGET(dlg));
}

// While a test drives the app, the dialogs answer from VELTO_TEST_DIALOG_ANSWER (the
// picker; "" or unset: cancelled) and VELTO_TEST_CONFIRM_ANSWER in place of the user.
Json file_dialog(PluginCall& c, bool automation, bool save) {
  bool directory = c.options.value("directory", false);
  bool multiple = c.options.value("multiple", false);
  if (automation) {
    const char* a = g_getenv("VELTO_TEST_DIALOG_ANSWER");
    if (!a || !*a) return nullptr;
    // The test answer is one path, wrapped in an array when `multiple` was asked, so that the page
    // sees the same shape as from the real picker.
    return multiple ? Json::array({a}) : Json(a);
  }
  // `save` wins over `directory`: a save call with directory set still gets a save dialog. Only an
  // open call can become a folder picker.
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = opt_string(c.options, "title");
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), c.window.window, action, nullptr, nullptr);
  // Selecting several files makes no sense when saving. The same expression goes into
  // PendingDialog below and the two must stay equal, since it decides whether the page receives an
  // array or a string.
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple && !save);
  std::string def = opt_string(c.options, "defaultPath");
  if (!def.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), def.c_str());
  // The response arrives after this handler has returned, when `c` can no longer be used, so
  // everything the callback needs is copied into a heap object that on_file_chosen frees.
  auto* pending = new PendingDialog{c.answer_later, multiple && !save};
  g_signal_connect(chooser, "response", G_CALLBACK(on_file_chosen), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  // The null that defer() returns is only a placeholder. The `deferred` mark it sets is what tells
  // the caller that the real answer comes through `answer_later`.
  return c.defer();
}

// Shows a modal message with OK, or a question with OK and Cancel, and leaves the answer to
// on_message_answered. Under automation it answers at once and creates no dialog.
Json message_dialog(PluginCall& c, bool automation, bool question) {
  if (automation) {
    const char* a = g_getenv("VELTO_TEST_CONFIRM_ANSWER");
    // Only the exact text "false" declines. An unset variable, "no" or "0" all count as a yes.
    return question ? Json(!(a && std::string(a) == "false")) : Json(nullptr);
  }
  std::string message = opt_string(c.args, "message");
  GtkWidget* d =
      gtk_message_dialog_new(c.window.window, GTK_DIALOG_MODAL, question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                             question ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message.c_str());
  std::string title = opt_string(c.args, "title");
  gtk_window_set_title(GTK_WINDOW(d), title.empty() ? kAppName : title.c_str());
  // Ownership passes to on_message_answered, as with the file chooser. `question` travels along
  // because the callback needs it to choose between a boolean and null.
  auto* pending = new PendingDialog{c.answer_later, question};
  g_signal_connect(d, "response", G_CALLBACK(on_message_answered), pending);
  gtk_widget_show(d);
  return c.defer();
}

// Sends a desktop notification through the application object and answers null without waiting for
// the user to react to it.
Json notify(PluginCall& c, GApplication* app) {
  // The fields come from `options` when it has any members, and otherwise from the top-level
  // arguments. The two are never merged: a title beside a non-empty `options` is ignored.
  Json o = c.options.empty() ? c.args : c.options;
  std::string title = opt_string(o, "title"), body = opt_string(o, "body");
  GNotification* n = g_notification_new(title.empty() ? kAppName : title.c_str());
  if (!body.empty()) g_notification_set_body(n, body.c_str());
  // With a null id, each notification stands alone and cannot later be replaced or withdrawn by
  // name. Sending does not take over our reference, hence the unref that follows.
  g_application_send_notification(app, nullptr, n);
  g_object_unref(n);
  return nullptr;
}

}  // namespace

// Builds the tables on the first call and returns the same map afterwards. Handlers are lambdas
// without captures, so that they convert to the plain function pointer PluginHandler; all they
// need must come through the PluginCall. Being written inside a Shell member, they may use its
// private members. The std::less<> comparator lets handle_plugin look names up by string_view
// without building strings.
const std::map<std::string, PluginTable, std::less<>>& Shell::plugin_tables() {
  // The calling window's own operations.
  static const PluginTable window = {
      {"start_dragging",
       [](PluginCall& c) -> Json {
         int x = 0, y = 0;
         pointer_position(x, y);
         // Button 1 is assumed and GDK_CURRENT_TIME used because the request comes as a message
         // from the page, with no GDK event at hand to take them from.
         gtk_window_begin_move_drag(c.window.window, 1, x, y, GDK_CURRENT_TIME);
         return nullptr;
       }},
      {"start_resize_dragging",
       [](PluginCall& c) -> Json {
         static const std::map<std::string, GdkWindowEdge> edges = {
             {"North", GDK_WINDOW_EDGE_NORTH},         {"South", GDK_WINDOW_EDGE_SOUTH},
             {"East", GDK_WINDOW_EDGE_EAST},           {"West", GDK_WINDOW_EDGE_WEST},
             {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST}, {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
             {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST}, {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST}};
         auto it = edges.find(opt_string(c.args, "value"));
         // Names are matched with their exact case. A missing `value` reads as "" and is refused
         // here too, before any drag starts.
         if (it == edges.end())
           throw CommandError(fmt::format("unknown resize direction `{}`", opt_string(c.args, "value")));
         int x = 0, y = 0;
         pointer_position(x, y);
         gtk_window_begin_resize_drag(c.window.window, it->second, 1, x, y, GDK_CURRENT_TIME);
         return nullptr;
       }},
      {"minimize", [](PluginCall& c) -> Json { return gtk_window_iconify(c.window.window), nullptr; }},
      {"toggle_maximize", [](PluginCall& c) -> Json { return toggle_maximize(c.window), nullptr; }},
      {"internal_toggle_maximize", [](PluginCall& c) -> Json { return toggle_maximize(c.window), nullptr; }},
      // A request: the page is asked first (and the main window's close quits).
      {"close", [](PluginCall& c) -> Json { return c.shell.request_close(c.window.label), nullptr; }},
      // The page's own, final close once its saves have landed: no request. It runs
      // after the answer, so that the page hears back first.
      {"destroy",
       [](PluginCall& c) -> Json {
         Shell* s = &c.shell;
         // The closure captures the shell and a copy of the label, not the AppWindow or `c`,
         // because neither may be relied on once this handler has returned.
         post([s, label = c.window.label] { s->run_close_steps(s->closing_.destroy(label)); });
         return nullptr;
       }},
      {"set_title",
       [](PluginCall& c) -> Json { return gtk_window_set_title(c.window.window, opt_string(c.args, "value").c_str()), nullptr; }},
      {"title",
       [](PluginCall& c) -> Json {
         // GTK returns null for a window that has no title; the page then gets an empty string.
         const char* t = gtk_window_get_title(c.window.window);
         return t ? t : "";
       }},
      {"is_maximized", [](PluginCall& c) -> Json { return c.window.maximized; }},
      {"is_minimized", [](PluginCall& c) -> Json { return c.window.minimized; }},
      {"is_fullscreen", [](PluginCall& c) -> Json { return c.window.fullscreen; }},
      {"is_focused", [](PluginCall& c) -> Json { return static_cast<bool>(gtk_window_is_active(c.window.window)); }},
      {"is_visible",
       [](PluginCall& c) -> Json { return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(c.window.window))); }},
      {"is_decorated", [](PluginCall& c) -> Json { return static_cast<bool>(gtk_window_get_decorated(c.window.window)); }},
      {"is_resizable", [](PluginCall& c) -> Json { return static_cast<bool>(gtk_window_get_resizable(c.window.window)); }},
      {"is_closable", [](PluginCall&) -> Json { return true; }},
      {"is_maximizable", [](PluginCall&) -> Json { return true; }},
      {"is_minimizable", [](PluginCall&) -> Json { return true; }},
      {"is_enabled", [](PluginCall&) -> Json { return true; }},
      {"is_always_on_top", [](PluginCall&) -> Json { return false; }},
      {"scale_factor", [](PluginCall& c) -> Json { return gtk_widget_get_scale_factor(GTK_WIDGET(c.window.window)); }},
      {"inner_size", [](PluginCall& c) -> Json { return scaled_pair(c.window.window, "width", "height", gtk_window_get_size); }},
      {"outer_size", [](PluginCall& c) -> Json { return scaled_pair(c.window.window, "width", "height", gtk_window_get_size); }},
      {"inner_position",
       [](PluginCall& c) -> Json { return scaled_pair(c.window.window, "x", "y", gtk_window_get_position); }},
      {"outer_position",
       [](PluginCall& c) -> Json { return scaled_pair(c.window.window, "x", "y", gtk_window_get_position); }},
      {"get_all_windows",
       [](PluginCall& c) -> Json {
         Json out = Json::array();
         for (auto& w : c.shell.windows_) out.push_back(w->label);
         return out;
       }},
      {"theme",
       [](PluginCall&) -> Json {
         gboolean dark = FALSE;
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
         return dark ? "dark" : "light";
       }},
  };

  static const PluginTable webview = {
      {"create_webview_window",
       [](PluginCall& c) -> Json {
         const Json& o = c.options;
         std::string label = opt_string(o, "label");
         // Labels are the key by which windows are found and addressed, so both the form and the
         // uniqueness of the new one are settled before anything is created.
         if (!valid_label(label))
           throw CommandError("Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
         if (c.shell.find(label)) throw CommandError(fmt::format("a webview with label `{}` already exists", label));
         std::string url = opt_string(o, "url");
         if (url.empty()) url.push_back('/');  // the start page
         if (url.find("://") != std::string::npos && !is_app_uri(url))
           throw CommandError(fmt::format("Not allowed to open {} in an app window", url));
         // Takes any JSON number and cuts off its fraction, so 800.7 becomes 800. A missing member
         // or one of another type, such as "800", gives the default instead of an error; `flag`
         // treats booleans the same way.
         auto num = [&](const char* k, int dflt) {
           return o.contains(k) && o[k].is_number() ? static_cast<int>(o[k].get<double>()) : dflt;
         };
         auto flag = [&](const char* k, bool dflt) { return o.contains(k) && o[k].is_boolean() ? o[k].get<bool>() : dflt; };
         std::string title = opt_string(o, "title");
         // Sizes have a floor of 200: a width of 50 becomes 200, while a missing one becomes 800.
         // Windows made here have no decorations unless the page asks for them.
         AppWindow* w = c.shell.create_window(label, url, title.empty() ? kAppName : title, std::max(200, num("width", 800)),
                                              std::max(200, num("height", 600)), flag("resizable", true),
                                              flag("decorations", false));
         gtk_widget_show_all(GTK_WIDGET(w->window));
         return nullptr;
       }},
      {"get_all_webviews",
       [](PluginCall& c) -> Json {
         Json out = Json::array();
         // Each window holds exactly one view, so the view and its window share a label.
         for (auto& w : c.shell.windows_) out.push_back({{"label", w->label}, {"windowLabel", w->label}});
         return out;
       }},
      {"internal_toggle_devtools",
       [](PluginCall& c) -> Json {
         if (auto* insp = webkit_web_view_get_inspector(c.window.view)) webkit_web_inspector_show(insp);
         return nullptr;
       }},
  };

  // Events between the app's windows. Listening is the page's own affair.
  static const PluginTable event = {
      {"listen", [](PluginCall&) -> Json { return nullptr; }},
      {"unlisten", [](PluginCall&) -> Json { return nullptr; }},
      {"emit",
       [](PluginCall& c) -> Json {
         std::string event = opt_string(c.args, "event");
         if (event.empty()) throw CommandError("missing event name");
         Json payload = c.args.contains("payload") ? c.args["payload"] : Json(nullptr);
         Shell* s = &c.shell;
         // Delivery happens in a later turn of the main thread, so the event and payload are
         // captured by value; `c.args` is only a reference into the call. The empty target stands
         // for no particular window.
         post([s, event, payload] { s->deliver_event("", event, payload); });
         return nullptr;
       }},
      {"emit_to",
       [](PluginCall& c) -> Json {
         std::string event = opt_string(c.args, "event");
         if (event.empty()) throw CommandError("missing event name");
         Json payload = c.args.contains("payload") ? c.args["payload"] : Json(nullptr);
         std::string target = opt_string(c.args, "target");
         // An empty target is what `emit` passes to deliver_event, so letting one through would
         // turn this into an untargeted event.
         if (target.empty()) throw CommandError("missing target window");
         Shell* s = &c.shell;
         post([s, target, event, payload] { s->deliver_event(target, event, payload); });
         return nullptr;
       }},
  };

  // `confirm` and `ask` are the same question dialog. The handlers differ only in their last flag:
  // save or open for the picker, question or plain message for the others.
  static const PluginTable dialog = {
      {"open", [](PluginCall& c) -> Json { return file_dialog(c, c.shell.options_.automation, false); }},
      {"save", [](PluginCall& c) -> Json { return file_dialog(c, c.shell.options_.automation, true); }},
      {"message", [](PluginCall& c) -> Json { return message_dialog(c, c.shell.options_.automation, false); }},
      {"confirm", [](PluginCall& c) -> Json { return message_dialog(c, c.shell.options_.automation, true); }},
      {"ask", [](PluginCall& c) -> Json { return message_dialog(c, c.shell.options_.automation, true); }},
  };

  // The comma expressions run the call first and then answer null. If the call throws, no answer
  // is returned and the exception goes on to the caller of handle_plugin.
  static const PluginTable opener = {
      {"open_url", [](PluginCall& c) -> Json { return platform::open_url(opt_string(c.args, "url")), nullptr; }},
      {"reveal_item_in_dir",
       [](PluginCall& c) -> Json { return platform::reveal_item_in_dir(opt_string(c.args, "path")), nullptr; }},
  };

  // Both end the app the way Quit does: every window is asked first.
  static const PluginTable process = {
      {"restart",
       [](PluginCall& c) -> Json {
         Shell* s = &c.shell;
         // Set before quit() is posted, so that the flag is already in place when quitting begins.
         s->restart_ = true;
         post([s] { s->quit(); });
         return nullptr;
       }},
      {"exit",
       [](PluginCall& c) -> Json {
         Shell* s = &c.shell;
         // Only a JSON integer counts as an exit code: 3 gives 3, while "3", 2.5 or a missing
         // member gives 0.
         s->exit_code_ = c.args.contains("code") && c.args["code"].is_number_integer() ? c.args["code"].get<int>() : 0;
         post([s] { s->quit(); });
         return nullptr;
       }},
  };

  // The permission queries have fixed answers and ask the user nothing. `notify` and `show` are
  // two names for the same operation.
  static const PluginTable notification = {
      {"is_permission_granted", [](PluginCall&) -> Json { return true; }},
      {"request_permission", [](PluginCall&) -> Json { return "granted"; }},
      {"permission_state", [](PluginCall&) -> Json { return "granted"; }},
      {"notify", [](PluginCall& c) -> Json { return notify(c, G_APPLICATION(c.shell.app_)); }},
      {"show", [](PluginCall& c) -> Json { return notify(c, G_APPLICATION(c.shell.app_)); }},
  };

  static const PluginTable app = {
      {"version", [](PluginCall&) -> Json { return build::kVersion; }},
      {"name", [](PluginCall&) -> Json { return kAppName; }},
      {"identifier", [](PluginCall&) -> Json { return kAppId; }},
      {"framework_version",
       [](PluginCall&) -> Json {
         // These functions report the WebKitGTK library loaded at run time, which can be newer
         // than the headers the program was built with.
         return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
       }},
      {"bundle_type", [](PluginCall&) -> Json { return nullptr; }},
      {"register_listener", [](PluginCall&) -> Json { return nullptr; }},
      {"remove_listener", [](PluginCall&) -> Json { return nullptr; }},
  };

  static const PluginTable deep_link = {
      {"get_current",
       [](PluginCall& c) -> Json {
         // Without launch URLs the answer is null, not an empty array.
         if (c.shell.launch_urls_.empty()) return nullptr;
         return Json(c.shell.launch_urls_);
       }},
  };

  static const PluginTable global_shortcut = {
      {"is_registered", [](PluginCall&) -> Json { return false; }},
  };

  // The keys are the plugin names as they appear in commands, hence the hyphens in "deep-link" and
  // "global-shortcut". This map copies the tables above, so it must be initialised after them; a
  // new plugin needs an entry here to be reachable.
  static const std::map<std::string, PluginTable, std::less<>> tables = {
      {"window", window},     {"webview", webview},           {"event", event},
      {"dialog", dialog},     {"opener", opener},             {"process", process},
      {"notification", notification}, {"app", app},           {"deep-link", deep_link},
      {"global-shortcut", global_shortcut},
  };
  return tables;
}

// Splits the name at the first bar: for "window|close", `bar` is 6, the table is "window" and the
// handler "close". Handlers run directly on the caller's stack, and their CommandErrors pass
// through.
Json Shell::handle_plugin(PluginCall& call) {
  std::string_view name = call.name;
  auto bar = name.find('|');
  const auto& tables = plugin_tables();
  // A name without a bar needs no check of its own: `bar` is then npos, and npos + 1 wraps to 0,
  // so both parts are the whole name. "window" finds its table but no handler called "window", and
  // ends in the error below.
  if (auto t = tables.find(name.substr(0, bar)); t != tables.end())
    if (auto h = t->second.find(name.substr(bar + 1)); h != t->second.end()) return h->second(call);
  throw CommandError(fmt::format("Command plugin:{} not found", name));
}

}  // namespace velto::shell::gtk
