// The application updater: the release channel's feed "{site}/{alpha|stable}/latest.json",
// the check for a newer version, and the download, minisign verification and atomic
// installation of its package, reporting Started / Progress / Finished.
//
// Feed (one JSON object per channel):
//   {"version": "1.3.0", "notes": "...", "pub_date": "2026-06-03T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<minisig>"}}}
// The signature is the package's .minisig file, as text or Base64. The package is a
// gzip-compressed tar of the whole application folder, with "velto-install.json"
// ({"version": ...}) at its top. Only a folder that holds that file (it came from such a
// package) is replaced: extracted beside it, checked, then swapped in with one atomic
// rename exchange. Installs owned by the system's package manager are left to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/json.h"

namespace velto::app_updater {

struct UpdaterConfig {
  std::string site_url;    // the update site: scheme and host, no trailing slash
  std::string public_key;  // minisign public key (Base64 of the .pub file)
  std::string platform;    // the feed's platform key, e.g. "linux-x86_64"
  std::string install_dir; // the installed application folder
  std::uint64_t max_package_bytes = 512ull << 20;
  std::chrono::milliseconds feed_timeout{30000};
  std::chrono::milliseconds download_timeout{std::chrono::hours(1)};
};

// The values compiled into this build (VELTO_UPDATE_SITE_URL, VELTO_UPDATE_PUBLIC_KEY)
// and the folder of the running executable.
UpdaterConfig build_time_config();

struct AppUpdateMetadata {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;  // "2026-06-03 10:00:00 +00:00"
  std::optional<std::string> body;
};

// {"currentVersion", "version", "date", "body"} in that order.
json::Json to_json(const AppUpdateMetadata& m);

// The offered update when the channel's feed has a version newer than `running_version`;
// nothing for an equal or older one or a 204. Throws CommandError with the user's text.
std::optional<AppUpdateMetadata> check_for_app_update(const UpdaterConfig& config, const std::string& running_version,
                                                      const std::optional<std::string>& release_channel);

using EventFn = std::function<void(const json::Json& message)>;

// Checks again, refuses any version but `expected_version`, downloads with progress
// messages, verifies the signature and installs. Nothing is replaced unless the whole
// package arrived and verified. One run at a time. Throws CommandError.
void download_and_install_app_update(const UpdaterConfig& config, const std::string& running_version,
                                     const std::optional<std::string>& release_channel,
                                     const std::string& expected_version, const EventFn& on_event);

// Extracts a package into `dest` (an empty folder): regular files, folders and links
// only, no path outside `dest`, at most `max_bytes` in all. Throws std::runtime_error.
void extract_package(const std::string& bytes, const std::string& dest, std::uint64_t max_bytes);

}  // namespace velto::app_updater
