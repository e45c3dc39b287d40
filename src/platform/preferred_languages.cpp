#include "platform/preferred_languages.h"

#include <cstdlib>

#include "core/text.h"

namespace velto::platform {
namespace {
std::string to_tag(std::string v) {
  for (char stop : {'.', '@'}) {
    auto p = v.find(stop);
    if (p != std::string::npos) v.resize(p);
  }
  return text::replace_all(v, "_", "-");
}
bool usable(const std::string& tag) { return !tag.empty() && tag != "C" && tag != "POSIX"; }
}  // namespace

std::vector<std::string> preferred_languages() {
  std::vector<std::string> out;
  const char* lc_all = std::getenv("LC_ALL");
  // LANGUAGE, the user's own list, comes first even under the C locale (unlike gettext):
  // a machine with no locale installed still shows the user's language.
  if (const char* language = std::getenv("LANGUAGE"); language && *language) {
    for (auto& part : text::split(language, ':')) {
      auto tag = to_tag(part);
      if (usable(tag)) out.push_back(tag);
    }
    if (!out.empty()) return out;
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = var == std::string_view("LC_ALL") ? lc_all : std::getenv(var);
    if (v && *v) {
      auto tag = to_tag(v);
      if (usable(tag)) out.push_back(tag);
      break;
    }
  }
  return out;
}

}  // namespace velto::platform
