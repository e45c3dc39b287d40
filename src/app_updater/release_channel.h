// The release channel an update check follows, and its feed address.
#pragma once

#include <optional>
#include <string>

namespace velto::app_updater {

enum class ReleaseChannel { Alpha, Stable };

// "alpha" / "stable".
const char* feed_name(ReleaseChannel channel);

// " Stable " / "ALPHA" as given; any other value (or none) follows the running version:
// a pre-release beginning with "alpha." is the alpha channel, everything else stable.
ReleaseChannel from_settings_value(const std::optional<std::string>& value, const std::string& running_version);

// "{site}/{alpha|stable}/latest.json"; throws CommandError "Invalid updater endpoint: {}"
// when it is not an absolute URL, or not https (plain http only to this machine).
std::string updater_endpoint(const std::string& site_url, ReleaseChannel channel);

}  // namespace velto::app_updater
