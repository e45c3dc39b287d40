/*
 * Chooses the update channel from the user's setting, or from the running version when the setting
 * is missing or unknown, and builds the feed address, which must pass the address check before it
 * is returned.
 */
#include "app_updater/release_channel.h"

#include <fmt/format.h>

#include "core/error.h"
#include "core/http.h"
#include "core/text.h"

namespace velto::app_updater {

const char* feed_name(ReleaseChannel channel) { return channel == ReleaseChannel::Alpha ? "alpha" : "stable"; }

ReleaseChannel from_settings_value(const std::optional<std::string>& value, const std::string& running_version) {
  if (value) {
    auto v = text::ascii_lower(text::trim(*value));
    if (v == "alpha") return ReleaseChannel::Alpha;
    if (v == "stable") return ReleaseChannel::Stable;
  }
  const std::string trimmed = text::trim(running_version);
  std::string_view version = trimmed;
  // Build metadata goes first because it may contain a dash: "1.2.0+x-alpha.1" is stable.
  version = version.substr(0, version.find('+'));
  auto dash = version.find('-');
  // The dot is part of the match: "1.3.0-alpha.2" gives Alpha, "1.3.0-alpha" gives Stable.
  if (dash != std::string_view::npos && text::starts_with(version.substr(dash + 1), "alpha."))
    return ReleaseChannel::Alpha;
  return ReleaseChannel::Stable;
}

std::string updater_endpoint(const std::string& site_url, ReleaseChannel channel) {
  auto url = fmt::format("{}/{}/latest.json", site_url, feed_name(channel));
  if (auto why = http::check_update_address(url); !why.empty())
    throw CommandError(fmt::format("Invalid updater endpoint: {}", why));
  return url;
}

}  // namespace velto::app_updater
