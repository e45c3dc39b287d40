#include "platform/opener.h"

#include <gio/gio.h>

#include "core/error.h"

namespace velto::platform {

void open_path_with_default_app(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (!ok) {
    std::string message = error ? error->message : "Failed to open file";
    if (error) g_error_free(error);
    throw CommandError(message);
  }
}

}  // namespace velto::platform
