#include "git/options.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace velto::git {

GitOptions git_options() {
  GitOptions o;
  if (const char* v = std::getenv("VELTO_GIT_NETWORK_TIMEOUT_SECONDS")) {
    std::string_view s(v);
    long long n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc() && end == s.data() + s.size() && n > 0) o.network_timeout = std::chrono::seconds(n);
  }
  return o;
}

}  // namespace velto::git
