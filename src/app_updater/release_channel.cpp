#include "app_updater/release_channel.h"

#include <curl/curl.h>

#include <fmt/format.h>

#include "core/error.h"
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
  version = version.substr(0, version.find('+'));
  auto dash = version.find('-');
  if (dash != std::string_view::npos && text::starts_with(version.substr(dash + 1), "alpha."))
    return ReleaseChannel::Alpha;
  return ReleaseChannel::Stable;
}

std::string check_update_address(const std::string& url) {
  CURLU* h = curl_url();
  if (!h) return "cannot parse addresses";
  std::string why;
  if (CURLUcode rc = curl_url_set(h, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    why = fmt::format("{} ({})", curl_url_strerror(rc), url);
  } else {
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(h, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(h, CURLUPART_HOST, &host, 0);
    std::string s = scheme ? text::ascii_lower(scheme) : "", hst = host ? text::ascii_lower(host) : "";
    bool loopback = hst == "127.0.0.1" || hst == "[::1]" || hst == "localhost";
    if (!(s == "https" || (s == "http" && loopback)))
      why = fmt::format("only https addresses are accepted ({})", url);
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(h);
  return why;
}

std::string updater_endpoint(const std::string& site_url, ReleaseChannel channel) {
  auto url = fmt::format("{}/{}/latest.json", site_url, feed_name(channel));
  if (auto why = check_update_address(url); !why.empty())
    throw CommandError(fmt::format("Invalid updater endpoint: {}", why));
  return url;
}

}  // namespace velto::app_updater
