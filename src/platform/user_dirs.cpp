#include "platform/user_dirs.h"

#include <system_error>

#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"

namespace velto::platform {

std::optional<std::string> documents_dir() {
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  if (auto config = paths::config_dir()) {
    std::error_code ec;
    auto dirs = fs::read_file(paths::join(*config, "user-dirs.dirs"), ec);
    if (!ec) {
      for (const auto& raw : text::split(dirs, '\n')) {
        auto line = text::trim(raw);
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (!text::starts_with(line, key)) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (text::starts_with(value, "$HOME/")) value = paths::join(*home, value.substr(6));
        else if (value == "$HOME") value = *home;
        // A Documents entry pointing at the home folder itself means "no Documents folder"
        // to the desktop; keep the usual place then.
        if (!value.empty() && value.front() == '/' && value != *home) return value;
      }
    }
  }
  return paths::join(*home, "Documents");
}

}  // namespace velto::platform
