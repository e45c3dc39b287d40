/*
 * Hands URLs and local files to the desktop's default handlers once they have passed a check.
 * open_url and open_path_with_default_app both end in launch, which uses the installed launcher if
 * there is one and GIO otherwise. reveal_item_in_dir asks the file manager over D-Bus first and
 * falls back to launching the folder. The launcher is process-wide state guarded by launcher_mu.
 */
#include "platform/opener.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>

#include <gio/gio.h>

#include "core/error.h"
#include "core/text.h"
#include "platform/capability.h"

namespace velto::platform {
namespace {

std::mutex launcher_mu;
UriLauncher& launcher() {
  static UriLauncher l;
  return l;
}

void launch(const std::string& uri) {
  // The launcher is copied under the lock and called after its release, so it may itself call
  // set_uri_launcher without deadlocking on this non-recursive mutex.
  UriLauncher l;
  {
    std::lock_guard<std::mutex> g(launcher_mu);
    l = launcher();
  }
  if (l) return l(uri);
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    std::string msg = err ? err->message : "unknown error";
    if (err) g_error_free(err);
    throw CommandError(msg);
  }
}

std::string file_uri(const std::string& path) {
  GFile* f = g_file_new_for_path(path.c_str());
  char* u = g_file_get_uri(f);
  std::string out = u ? u : "";
  g_free(u);
  g_object_unref(f);
  return out;
}

}  // namespace

void set_uri_launcher(UriLauncher l) {
  std::lock_guard<std::mutex> g(launcher_mu);
  launcher() = std::move(l);
}

void open_url(const std::string& url) {
  if (!opener_url_allowed(url)) fail("Not allowed to open url {}", url);
  launch(url);
}

void check_path_openable(const std::string& path) {
  // stat follows symbolic links, so the type and mode bits tested below are the target's.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) fail("File does not exist: {}", path);
  // Directories leave before the mode test, since their x bits mean search permission, not a
  // program.
  if (S_ISDIR(st.st_mode)) return;
  // Lower-casing first makes "App.DESKTOP" count as a launcher too.
  if (text::ends_with(text::ascii_lower(path), ".desktop"))
    fail("Refusing to open a desktop launcher: {}", path);
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
    fail("Refusing to open an executable file: {}", path);
  // A file without the executable bit can still be a program the desktop would run
  // through an interpreter or loader: judge it by its content type too.
  gboolean uncertain = FALSE;
  // No data is passed, so GIO guesses from the file name alone: "tool.sh" is recognised by its
  // extension, without the file being read.
  gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  std::string t = type ? type : "";
  g_free(type);
  static const std::vector<std::string> programs = {
      "application/x-desktop", "application/x-executable", "application/x-sharedlib",
      "application/x-shellscript", "application/x-ms-dos-executable", "application/x-msdownload",
      "application/vnd.microsoft.portable-executable", "application/x-java-archive",
      "application/vnd.appimage", "application/x-pie-executable"};
  if (std::find(programs.begin(), programs.end(), t) != programs.end())
    fail("Refusing to open an executable file: {}", path);
}

void open_path_with_default_app(const std::string& path) {
  check_path_openable(path);
  launch(file_uri(path));
}

void reveal_item_in_dir(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) fail("File does not exist: {}", path);
  {
    std::lock_guard<std::mutex> g(launcher_mu);
    if (launcher()) {
      auto l = launcher();
      // The prefix lets a recording launcher tell a reveal from a plain open.
      l("reveal:" + file_uri(path));
      return;
    }
  }
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&b, "s", file_uri(path).c_str());
    // ShowItems takes an array of URIs and a startup id, left empty here. The call waits at most
    // 5000 ms, and a null reply leads on to the folder fallback.
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                              "org.freedesktop.FileManager1", "ShowItems",
                                              g_variant_new("(ass)", &b, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                              nullptr, &err);
    g_object_unref(bus);
    if (r) {
      g_variant_unref(r);
      return;
    }
  }
  if (err) g_error_free(err);
  // The trailing slash is kept: "/tmp/a.txt" gives "/tmp/", and "/a.txt" gives "/" rather than an
  // empty string.
  std::string dir = S_ISDIR(st.st_mode) ? path : path.substr(0, path.find_last_of('/') + 1);
  launch(file_uri(dir.empty() ? "/" : dir));
}

}  // namespace velto::platform
