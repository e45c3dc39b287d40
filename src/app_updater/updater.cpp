/*
 * Finds a newer version in the channel's feed and replaces the installed folder with its package.
 * Both public operations build the endpoint and read the feed through fetch_update; installing
 * then goes on through the install guard, the folder check, the download into memory, the
 * signature check and the unpacking beside the old folder. The order matters: nothing is unpacked
 * before the signature matches, and the live folder is touched last, by a single exchange.
 * Internal failures become CommandError texts for the user.
 */
#include "app_updater/updater.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

#include "app_updater/build_config.h"
#include "app_updater/minisign.h"
#include "app_updater/release_channel.h"
#include "app_updater/semver.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/http.h"
#include "core/log.h"
#include "core/text.h"
#include "core/time.h"

namespace velto::app_updater {
namespace stdfs = std::filesystem;
using json::Json;

namespace {

// Looked for twice: in the installed folder, to show that it may be replaced, and in the unpacked
// package, to confirm its version.
constexpr const char* kInstallMarker = "velto-install.json";

// Kept apart from CommandError so that the two callers of fetch_update can each put their own
// prefix before the same reason.
struct FeedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FeedUpdate {
  std::string version;
  std::optional<std::string> date, body;
  std::string url, signature;
};

// "2026-06-03T10:00:00.5Z" -> "2026-06-03 10:00:00.5 +00:00"; nothing when malformed.
std::optional<std::string> display_date(const std::string& rfc3339) {
  auto parts = time::split_rfc3339(rfc3339);
  if (!parts) return std::nullopt;
  // Only the UTC letter is rewritten; another offset such as "+02:00" is kept and the time is not
  // converted.
  const bool utc = parts->offset == "Z" || parts->offset == "z";
  return fmt::format("{} {} {}", parts->date, parts->time_of_day, utc ? "+00:00" : parts->offset);
}

std::string status_text(long status) {
  auto r = http::reason_phrase(status);
  return r ? fmt::format("{} {}", status, *r) : std::to_string(status);
}

// The channel's feed: an update newer than the running version, or nothing.
std::optional<FeedUpdate> fetch_update(const UpdaterConfig& config, const std::string& endpoint,
                                       const std::string& running_version) {
  // Parsed before the request, so an unusable running version fails without any network traffic.
  auto running = parse_semver(text::trim(running_version));
  if (!running) throw FeedError(fmt::format("the running version {} is not a semantic version", running_version));
  http::Response resp;
  try {
    http::Request req;
    req.url = endpoint;
    req.headers = {{"Accept", "application/json"}};
    req.timeout = config.feed_timeout;
    resp = http::send(req);
  } catch (const http::TransportError& e) {
    throw FeedError(e.what());
  }
  if (resp.status == 204) return std::nullopt;
  if (resp.status < 200 || resp.status > 299)
    throw FeedError(fmt::format("the update feed answered with status {}", status_text(resp.status)));
  Json doc;
  try {
    doc = json::parse(resp.body);
  } catch (const json::ParseError& e) {
    throw FeedError(fmt::format("the update feed is not valid JSON: {}", e.what()));
  }
  if (!doc.is_object() || !doc.contains("version") || !doc["version"].is_string())
    throw FeedError("the update feed has no version");
  std::string offered = doc["version"].get<std::string>();
  // A feed version "v1.3.0" becomes "1.3.0", and this stripped form is what the caller's expected
  // version and the package's marker must equal.
  if (text::starts_with(offered, "v")) offered.erase(0, 1);
  auto version = parse_semver(offered);
  if (!version) throw FeedError(fmt::format("the update feed's version {} is not a semantic version", offered));
  // Equal and older versions end here, before the platform entry is looked at, so a current
  // program gets no error when the feed lacks a package for its platform.
  if (compare_precedence(*version, *running) <= 0) return std::nullopt;

  FeedUpdate u;
  u.version = offered;
  if (auto it = doc.find("notes"); it != doc.end() && it->is_string()) u.body = it->get<std::string>();
  if (auto it = doc.find("pub_date"); it != doc.end() && it->is_string()) u.date = display_date(it->get<std::string>());
  // Points into doc, so it is valid only while doc lives; the strings are copied into the result.
  const Json* entry = nullptr;
  if (auto p = doc.find("platforms"); p != doc.end() && p->is_object())
    if (auto e = p->find(config.platform); e != p->end() && e->is_object()) entry = &*e;
  if (!entry || !entry->contains("url") || !(*entry)["url"].is_string() || !entry->contains("signature") ||
      !(*entry)["signature"].is_string())
    throw FeedError(fmt::format("the update feed offers no package for {}", config.platform));
  u.url = (*entry)["url"].get<std::string>();
  u.signature = (*entry)["signature"].get<std::string>();
  return u;
}

// Builds the endpoint for the chosen channel: the "Invalid updater endpoint" texts.
std::string endpoint_for(const UpdaterConfig& config, const std::string& running_version,
                         const std::optional<std::string>& release_channel) {
  auto channel = from_settings_value(release_channel, running_version);
  return updater_endpoint(config.site_url, channel);
}

// One download-and-install at a time.
std::atomic<bool> g_installing{false};

// The exchange returns the old value, so just the guard that turned false into true owns the flag.
// A guard that lost must not clear it, or a third run could start while the first is still
// installing.
struct InstallGuard {
  bool owned = false;
  InstallGuard() { owned = !g_installing.exchange(true); }
  ~InstallGuard() {
    if (owned) g_installing.store(false);
  }
};

// Callers count on this never returning: they go on using the checked values without a branch of
// their own.
[[noreturn]] void install_failure(const std::string& why) {
  throw CommandError(fmt::format("Failed to download and install update: {}", why));
}

std::string download(const UpdaterConfig& config, const FeedUpdate& u, const EventFn& on_event) {
  // The address comes from the feed and not from the build, so it has to pass the same check as
  // the endpoint.
  if (auto why = http::check_update_address(u.url); !why.empty()) install_failure(fmt::format("package address: {}", why));
  std::string bytes;
  bool started = false;
  std::string abort_reason;
  http::Request req;
  req.url = u.url;
  req.timeout = config.download_timeout;
  // Runs during http::send for the pieces of the body. A refusal leaves its reason in
  // abort_reason, which the handler below prefers to the transport's own text.
  req.on_chunk = [&](const http::Response& head, std::string_view chunk) {
    if (head.status < 200 || head.status > 299) return true;  // the status is reported below
    std::optional<std::uint64_t> declared;
    if (auto cl = head.header("content-length")) {
      try {
        std::size_t used = 0;
        auto v = std::stoull(*cl, &used);
        // The whole header must be a number: "123abc" stops after 3 of 6 characters and counts as
        // undeclared, which is reported as a null contentLength.
        if (used == cl->size()) declared = v;
      } catch (const std::exception&) {
      }
    }
    if (declared && *declared > config.max_package_bytes) {
      abort_reason = fmt::format("the package is larger than {} bytes", config.max_package_bytes);
      return false;
    }
    // The declared length may be missing or wrong, so the bytes really received are limited too,
    // before they are stored.
    if (bytes.size() + chunk.size() > config.max_package_bytes) {
      abort_reason = fmt::format("the package is larger than {} bytes", config.max_package_bytes);
      return false;
    }
    // Started waits for the first accepted chunk, so an error answer sends no events and a body
    // without chunks sends Finished alone.
    if (!started) {
      started = true;
      on_event(Json{{"event", "Started"}, {"data", {{"contentLength", declared ? Json(*declared) : Json(nullptr)}}}});
    }
    bytes.append(chunk);
    on_event(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
    return true;
  };
  http::Response resp;
  try {
    resp = http::send(req);
  } catch (const http::TransportError& e) {
    install_failure(abort_reason.empty() ? e.what() : abort_reason);
  }
  if (resp.status < 200 || resp.status > 299)
    install_failure(fmt::format("Download request failed with status: {}", status_text(resp.status)));
  // Marks the end of the transfer only; the signature check and the installation are still to come
  // and can fail.
  on_event(Json{{"event", "Finished"}});
  return bytes;
}

// The installed folder, refusing one that did not come from an update package.
std::string installable_dir(const UpdaterConfig& config, const std::string& version) {
  if (config.install_dir.empty() || !fs::exists(config.install_dir + "/" + kInstallMarker))
    install_failure(fmt::format(
        "{} was not installed from a Velto update package; install version {} with the system's package manager",
        config.install_dir.empty() ? std::string("this copy of Velto") : config.install_dir, version));
  return config.install_dir;
}

// Unpacks into a new sibling folder, checks the marker and swaps the two folders. Staging lies in
// the same parent because a rename cannot cross file systems. Any runtime_error before the swap
// removes the staging folder and leaves the installed one as it was.
void install(const std::string& install_dir, const std::string& bytes, const std::string& version,
             std::uint64_t max_bytes) {
  stdfs::path dir = stdfs::path(install_dir).lexically_normal();
  // A trailing slash survives normalization and leaves an empty file name: "/opt/velto/" becomes
  // "/opt/velto", and the template is then "/opt/.velto.update-XXXXXX".
  if (dir.filename().empty()) dir = dir.parent_path();
  std::string tmpl = (dir.parent_path() / ("." + dir.filename().string() + ".update-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X characters in tmpl, so the staging path can be read
  // only after this call.
  if (!::mkdtemp(tmpl.data())) install_failure(fmt::format("cannot create a staging folder beside {}: {}", dir.string(),
                                                           fs::error_text({errno, std::generic_category()})));
  const std::string staging = tmpl;
  auto cleanup = [&] {
    // The error_code form does not throw on a failed removal, so leftovers neither hide the real
    // error nor turn a finished installation into a failure.
    std::error_code ec;
    stdfs::remove_all(staging, ec);
  };
  try {
    extract_package(bytes, staging, max_bytes);
    std::error_code ec;
    auto marker = fs::read_file(staging + "/" + kInstallMarker, ec);
    if (ec) throw std::runtime_error(fmt::format("the package has no {}", kInstallMarker));
    Json m;
    try {
      m = json::parse(marker);
    } catch (const json::ParseError&) {
    }
    // Text that did not parse leaves m null and fails here as well. The marker lies inside the
    // signed package while the feed's version does not, so an older signed package offered under a
    // newer number is refused.
    if (!m.is_object() || !m.contains("version") || m["version"] != version)
      throw std::runtime_error(fmt::format("the package is not version {}", version));
    // The old folder's mode goes to the new one, which mkdtemp made private.
    struct stat st{};
    if (::stat(dir.c_str(), &st) == 0) ::chmod(staging.c_str(), st.st_mode & 07777);
    // The exchange swaps both names in one step, so the installed path exists at every moment. It
    // needs both folders to be present, and on failure neither has moved.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0)
      throw std::runtime_error(fmt::format("cannot replace {}: {}", dir.string(),
                                           fs::error_text({errno, std::generic_category()})));
  } catch (const std::runtime_error& e) {
    cleanup();
    install_failure(e.what());
  }
  cleanup();  // the staging path now holds the previous version
}

}  // namespace

UpdaterConfig build_time_config() {
  UpdaterConfig c;
  c.site_url = VELTO_UPDATE_SITE_URL;
  c.public_key = VELTO_UPDATE_PUBLIC_KEY;
#if defined(__x86_64__)
  c.platform = "linux-x86_64";
#elif defined(__aarch64__)
  c.platform = "linux-aarch64";
#else
  c.platform = "linux-unknown";
#endif
  std::error_code ec;
  // The link names the running executable, whose folder is taken as the installation. If it cannot
  // be read, install_dir stays empty and installable_dir refuses to install.
  auto exe = stdfs::read_symlink("/proc/self/exe", ec);
  if (!ec) c.install_dir = exe.parent_path().string();
  return c;
}

Json to_json(const AppUpdateMetadata& m) {
  Json j = Json::object();
  j["currentVersion"] = m.current_version;
  j["version"] = m.version;
  // Missing values are written as null, so the four keys are present in every answer.
  j["date"] = m.date ? Json(*m.date) : Json(nullptr);
  j["body"] = m.body ? Json(*m.body) : Json(nullptr);
  return j;
}

std::optional<AppUpdateMetadata> check_for_app_update(const UpdaterConfig& config, const std::string& running_version,
                                                      const std::optional<std::string>& release_channel) {
  // Built outside the try block, so an invalid endpoint keeps its own text and does not get the
  // feed prefix.
  auto endpoint = endpoint_for(config, running_version, release_channel);
  std::optional<FeedUpdate> u;
  try {
    u = fetch_update(config, endpoint, running_version);
  } catch (const FeedError& e) {
    throw CommandError(fmt::format("Failed to check for updates: {}", e.what()));
  }
  if (!u) return std::nullopt;
  return AppUpdateMetadata{text::trim(running_version), u->version, u->date, u->body};
}

void download_and_install_app_update(const UpdaterConfig& config, const std::string& running_version,
                                     const std::optional<std::string>& release_channel,
                                     const std::string& expected_version, const EventFn& on_event) {
  auto endpoint = endpoint_for(config, running_version, release_channel);
  if (config.public_key.empty()) throw CommandError("Failed to build updater: this build carries no update signing key");
  std::optional<FeedUpdate> u;
  try {
    // The feed is read again because the check keeps nothing. If the user agreed to 1.3.0 and the
    // feed has moved to 1.3.1, the comparison below stops the run.
    u = fetch_update(config, endpoint, running_version);
  } catch (const FeedError& e) {
    throw CommandError(fmt::format("Failed to refresh update metadata: {}", e.what()));
  }
  if (!u) throw CommandError("No update is currently available");
  if (u->version != expected_version)
    throw CommandError(fmt::format("Expected update version {}, found {}", expected_version, u->version));
  // Held until the function ends, so the flag is released on success and on every exception alike.
  InstallGuard guard;
  if (!guard.owned) install_failure("another update is being installed");
  // Comes before the download, so a folder that may not be replaced costs no transfer.
  auto dir = installable_dir(config, u->version);
  auto bytes = download(config, *u, on_event);
  // Verifies the same memory that install unpacks, with no file in between that could change after
  // the check.
  if (auto why = minisign_verify(config.public_key, u->signature, bytes)) install_failure(*why);
  // The unpacked size may be four times the download limit: 2 GiB with the default of 512 MiB.
  install(dir, bytes, u->version, config.max_package_bytes * 4);
  log::info("velto_lib::app_updater", "installed version {} into {}", u->version, dir);
}

// Reads the archive entry by entry, checks type, path, link target and size, and then writes the
// entry below dest. Entries written before a failure stay on disk; install removes them with the
// staging folder.
void extract_package(const std::string& bytes, const std::string& dest, std::uint64_t max_bytes) {
  struct archive* in = archive_read_new();
  struct archive* out = archive_write_disk_new();
  auto done = [&] {
    archive_read_free(in);
    archive_write_free(out);
  };
  archive_read_support_filter_gzip(in);
  archive_read_support_format_tar(in);
  // Keeps the packaged modes and times, refuses to write through symbolic links or ".." paths, and
  // does not let a repeated entry replace an earlier file.
  archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                          ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                          ARCHIVE_EXTRACT_NO_OVERWRITE);
  // The message is already a complete string when this runs, so freeing the archives cannot
  // invalidate libarchive's error text inside it.
  auto fail = [&](const std::string& why) {
    done();
    throw std::runtime_error(why);
  };
  if (archive_read_open_memory(in, bytes.data(), bytes.size()) != ARCHIVE_OK)
    fail(fmt::format("the package is not a tar.gz archive: {}", archive_error_string(in)));
  std::uint64_t total = 0;
  struct archive_entry* e = nullptr;
  for (;;) {
    int r = archive_read_next_header(in, &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) fail(fmt::format("the package is not a tar.gz archive: {}", archive_error_string(in)));
    std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
    while (text::starts_with(name, "./")) name.erase(0, 2);
    // Tar files made from "." begin with an entry for the folder itself, which dest already
    // provides.
    if (name.empty() || name == ".") continue;
    auto type = archive_entry_filetype(e);
    if ((type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) || archive_entry_hardlink(e))
      fail(fmt::format("the package holds a special file: {}", name));
    // Normalizing first exposes hidden climbs: "a/../../b" becomes "../b" and is refused, while
    // "a/../b" becomes "b" and passes.
    stdfs::path rel = stdfs::path(name).lexically_normal();
    if (rel.is_absolute() || text::starts_with(rel.string(), ".."))
      fail(fmt::format("the package holds a path outside its folder: {}", name));
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(e);
      // A target is relative to the link's own folder: for "lib/a", "../x" resolves to "x" and
      // passes, but "../../x" resolves to "../x" and is refused.
      stdfs::path t = (rel.parent_path() / (target ? target : "")).lexically_normal();
      if (!target || stdfs::path(target).is_absolute() || text::starts_with(t.string(), ".."))
        fail(fmt::format("the package holds a link out of its folder: {}", name));
    }
    // Counts the size from the header before any data is written. A negative size is raised to
    // zero, since the cast would make it enormous.
    total += static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e)));
    if (total > max_bytes) fail("the package unpacks to more than allowed");
    archive_entry_set_pathname(e, (stdfs::path(dest) / rel).c_str());
    if (archive_write_header(out, e) != ARCHIVE_OK)
      fail(fmt::format("cannot unpack {}: {}", name, archive_error_string(out)));
    if (type == AE_IFREG) {
      const void* buf;
      size_t size;
      la_int64_t offset;
      for (;;) {
        int rr = archive_read_data_block(in, &buf, &size, &offset);
        if (rr == ARCHIVE_EOF) break;
        if (rr != ARCHIVE_OK) fail(fmt::format("the package is damaged: {}", archive_error_string(in)));
        // The offset is passed on because blocks of a sparse file can leave gaps between them.
        if (archive_write_data_block(out, buf, size, offset) != ARCHIVE_OK)
          fail(fmt::format("cannot unpack {}: {}", name, archive_error_string(out)));
      }
    }
    if (archive_write_finish_entry(out) != ARCHIVE_OK)
      fail(fmt::format("cannot unpack {}: {}", name, archive_error_string(out)));
  }
  // Freeing the disk writer also closes it, which is when libarchive applies the folder modes and
  // times it held back.
  done();
}

}  // namespace velto::app_updater
