// The shell's URI schemes (the app's pages, vault files, the test driver's foreign
// page) and the navigation policy that keeps app windows on the app's own origin.
#include "core/log.h"
#include "core/text.h"
#include "platform/app_assets.h"
#include "platform/asset_scope.h"
#include "platform/capability.h"
#include "platform/opener.h"
#include "shell/gtk/shell.h"

namespace velto::shell::gtk {
namespace {

// Answers a scheme request with a complete in-memory response. `body` is taken by value so that
// callers can move it in.
void finish(WebKitURISchemeRequest* req, int status, const std::string& content_type,
            const std::vector<std::pair<std::string, std::string>>& headers, std::string body) {
  // The stream owns the body (a listing of a large vault is tens of megabytes: no copy).
  auto* owned = new std::string(std::move(body));
  // The bytes point straight into `owned`, which must therefore live, unchanged, until the last
  // reference to them goes; the free function deletes it then.
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(resp, status, nullptr);
  webkit_uri_scheme_response_set_content_type(resp, content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers replace the response's own, so they carry the type as well.
  soup_message_headers_append(h, "Content-Type", content_type.c_str());
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(req, resp);
  // The request, response and stream hold their own references to what they still need. These
  // calls drop only the ones created here, and the body lives on until WebKit has read it.
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Ends the request with a load error instead of an HTTP response. WebKit copies the error, so it
// is freed here.
void fail(WebKitURISchemeRequest* req, GIOErrorEnum code, const std::string& message) {
  GError* err = g_error_new(G_IO_ERROR, code, "%s", message.c_str());
  webkit_uri_scheme_request_finish_error(req, err);
  g_error_free(err);
}

}  // namespace

// Each handler gets `this` as its user data with no destroy notification, so the shell must
// outlive any request made through `context_`.
void Shell::register_schemes() {
  auto* security = webkit_web_context_get_security_manager(context_);
  webkit_web_context_register_uri_scheme(context_, kAppScheme, on_app_scheme, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  // CORS-enabled lets pages make cross-origin requests to the scheme, subject to the usual header
  // checks. The foreign scheme below is not given this.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  webkit_web_context_register_uri_scheme(context_, kAssetScheme, on_asset_scheme, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  if (options_.automation) {
    webkit_web_context_register_uri_scheme(context_, kForeignScheme, on_foreign_scheme, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, kForeignScheme);
  }
}

void Shell::on_app_scheme(WebKitURISchemeRequest* req, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  const char* path = webkit_uri_scheme_request_get_path(req);
  if (path && text::starts_with(path, BulkReplies::kPathPrefix)) {
    // A command's answer: only for the page of the window that called, of the app's own origin.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
    AppWindow* w = view ? s->find(view) : nullptr;
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    std::optional<std::string> answer;
    // The page's address is checked as well as the window, because on_decide_policy also lets
    // about:blank and, under automation, the foreign page into a window. The window's label is
    // part of the lookup, so a path alone is not enough to get an answer.
    if (w && page && is_app_uri(page)) answer = s->bulk_.take(w->label, path);
    // No view, no known window, a page of another origin and an unknown path all end in this same
    // error.
    if (!answer) return fail(req, G_IO_ERROR_NOT_FOUND, "no such answer");
    // The type is worked out from the body and kept in its own string before the body is moved
    // away in the next statement.
    std::string type(BulkReplies::content_type_of(*answer));
    return finish(req, 200, type,
                  {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}}, std::move(*answer));
  }
  std::optional<platform::AppAssetResponse> r;
  // This runs as a callback from WebKit's C code, which an exception must not cross, so a failure
  // becomes a load error.
  try {
    r = platform::serve_app_asset(platform::embedded_assets(), path ? path : "/", platform::os_random64);
  } catch (const std::exception& e) {
    return fail(req, G_IO_ERROR_FAILED, e.what());
  }
  if (!r) return fail(req, G_IO_ERROR_NOT_FOUND, fmt::format("asset not found: {}", path ? path : ""));
  std::vector<std::pair<std::string, std::string>> headers = {{"X-Content-Type-Options", "nosniff"}};
  if (r->csp) headers.emplace_back("Content-Security-Policy", *r->csp);
  finish(req, 200, r->content_type, headers, std::move(r->body));
}

void Shell::on_asset_scheme(WebKitURISchemeRequest* req, gpointer self) {
  auto* s = static_cast<Shell*>(self);
  const char* path = webkit_uri_scheme_request_get_path(req);
  std::string range;
  // A request without headers or without a Range leaves `range` empty.
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req))
    if (const char* r = soup_message_headers_get_one(h, "Range")) range = r;
  // The roots are derived from the current state on each request, so a change in the state counts
  // from the next request on.
  platform::AssetResponse r = platform::serve_asset(platform::asset_scope_roots(s->state()), path ? path : "", range);
  // The asset scheme is a different origin from the app's pages, which could not read a fetched
  // response without this header.
  r.headers.emplace_back("Access-Control-Allow-Origin", kAppOrigin);
  if (r.status >= 400) log::debug("velto_lib", "asset request refused: {}", r.body);
  // Refusals go out as ordinary responses with their status and body, not through fail(), so the
  // page can tell a 404 from a broken load.
  finish(req, r.status, r.content_type, r.headers, std::move(r.body));
}

void Shell::on_foreign_scheme(WebKitURISchemeRequest* req, gpointer) {
  finish(req, 200, "text/html; charset=utf-8", {},
         "<!doctype html><title>Another origin</title><p id=\"foreign\">A page of another origin.</p>");
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
  auto* s = static_cast<Shell*>(self);
  // FALSE leaves other decisions, such as those about responses, to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri_c = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = uri_c ? uri_c : "";
  bool own = is_app_uri(uri) || uri == "about:blank" ||
             (s->options_.automation && text::starts_with(uri, std::string(kForeignScheme) + ":"));
  // Only navigation inside the window is let through. A request for a new window is ignored below
  // even when it points to the app's own origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // App windows never leave the app: outside links go to the system's handler.
  webkit_policy_decision_ignore(decision);
  // Opening outside needs both an allowed URL and a user's action. A clicked https link that
  // opener_url_allowed accepts goes to the system, while the same address set by a script on its
  // own is dropped.
  if (platform::opener_url_allowed(uri) && webkit_navigation_action_is_user_gesture(action)) {
    try {
      platform::open_url(uri);
    } catch (const std::exception& e) {
      log::warn("velto_lib", "Failed to open {}: {}", uri, e.what());
    }
  }
  // TRUE tells WebKit that the decision has been made, which holds here because it was ignored
  // above, whether or not the link was opened outside.
  return TRUE;
}

}  // namespace velto::shell::gtk
