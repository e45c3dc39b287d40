/*
 * Runs the app updater against a loopback HTTP server and a throwaway install folder, so checking,
 * downloading, verifying, unpacking and replacing are exercised for real. The fixture's publish()
 * builds and signs a package and fills the server's feed; a test then bends one piece (feed,
 * package bytes, key, limit) and compares the exact message, the events and the folder on disk.
 * Server state is plain data read at request time, so a test changes it between requests; only the
 * hit counter and the hold switch are atomic, as they are used while a request is running. The
 * last tests call the unpacker and the command dispatcher directly.
 */
#include "app_updater/updater.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "testing/updater_keys.h"
#include "core/encoding.h"
#include "core/error.h"
#include "core/process.h"
#include "lib/dispatcher.h"
#include "testing/temp_home.h"

namespace velto::app_updater {
namespace {
using json::Json;
using velto::testing::read_file;
using velto::testing::TempDir;
using velto::testing::write_file;
namespace stdfs = std::filesystem;

// The update site: one feed per channel and the package, on loopback.
struct FeedServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  int feed_status = 200;
  Json feed;
  std::string package;
  bool chunked = false;
  std::atomic<int> package_hits{0};
  std::atomic<bool> hold{false};  // keeps the package answer waiting

  FeedServer() {
    // The feed is read when a request arrives, not when the route is set up, so a test can edit
    // feed or feed_status between two calls.
    auto serve_feed = [this](const httplib::Request&, httplib::Response& res) {
      res.status = feed_status;
      if (feed_status == 200) res.set_content(feed.dump(), "application/json");
    };
    server.Get("/stable/latest.json", serve_feed);
    server.Get("/alpha/latest.json", serve_feed);
    server.Get("/pkg.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      // Counted before the wait below, so a non-zero count tells a test that a download has
      // reached the server even while the answer is held back.
      ++package_hits;
      while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!chunked) {
        res.set_content(package, "application/gzip");
        return;
      }
      // A chunked answer has no Content-Length header. The offset is the number of bytes already
      // sent: a package of 2500 bytes goes out as 1000, 1000 and 500, and the next call, at offset
      // 2500, ends the stream.
      res.set_chunked_content_provider("application/gzip", [this](size_t offset, httplib::DataSink& sink) {
        if (offset < package.size()) {
          auto n = std::min<size_t>(1000, package.size() - offset);
          sink.write(package.data() + offset, n);
        } else {
          sink.done();
        }
        return true;
      });
    });
    // Binding comes before the thread starts, so port is settled by the time base() can be called
    // and the constructor has only to wait for the server loop.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~FeedServer() {
    // Released first: a handler still waiting on hold would never return, and the join below would
    // wait for it.
    hold = false;
    server.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// Members are built in the order written, and dir has to come first because the key and the app
// path are made from it. SetUp() lays down a 1.0.0 install; the helpers below install over it and
// tell afterwards whether it was touched.
struct Updater : ::testing::Test {
  TempDir dir;
  FeedServer site;
  testing::Key key = testing::make_key(dir / "release");
  std::string app = dir / "app";
  UpdaterConfig config;
  std::vector<Json> events;
  EventFn record = [this](const Json& m) { events.push_back(m); };

  void SetUp() override {
    // The marker file that makes the folder updatable: the test of refused installs removes it and
    // expects an error. The folder mode set below is unusual on purpose of comparison, since a
    // later test expects it to survive the update.
    write_file(app + "/velto-install.json", R"({"version": "1.0.0"})");
    write_file(app + "/old.txt", "old");
    ::chmod(app.c_str(), 0751);
    config.site_url = site.base();
    config.public_key = encoding::base64(key.public_file);
    config.platform = "linux-test";
    config.install_dir = app;
  }

  // A package of version `v` (tar.gz of a staged folder), signed with `key`.
  void publish(const std::string& v, std::size_t filler = 200000) {
    // Calling this again for the same version rebuilds the package, signature and whole feed,
    // which undoes edits a test made to them.
    auto staged = dir / ("staged-" + v);
    write_file(staged + "/velto-install.json", "{\"version\": \"" + v + "\"}");
    write_file(staged + "/velto", "#!/bin/sh\necho " + v + "\n");
    ::chmod((staged + "/velto").c_str(), 0755);
    std::string noise(filler, '\0');  // does not compress: the package spans many chunks
    // A fixed start value gives the same bytes on every run. It must not be zero, because the
    // xorshift steps below would then yield zeros forever and the filler would compress to almost
    // nothing.
    std::uint32_t x = 2463534242u;
    for (auto& ch : noise) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      ch = static_cast<char>(x);
    }
    write_file(staged + "/mcp-server/index.js", noise);
    auto pkg = dir / ("velto-" + v + ".tar.gz");
    // With -C and "." the entry names are relative to the staged folder and begin with "./", so
    // the unpacker has to accept that prefix.
    auto r = process::run({.program = "tar", .args = {"czf", pkg, "-C", staged, "."}});
    ASSERT_TRUE(r.success()) << r.err;
    site.package = read_file(pkg);
    // Signed over the same bytes the server hands out, so changing site.package afterwards makes
    // the signature wrong.
    auto sig = testing::sign(key, pkg, site.package, false);
    site.feed = {{"version", v},
                 {"notes", "Faster search"},
                 {"pub_date", "2026-06-03T10:00:00Z"},
                 {"platforms", {{"linux-test", {{"url", site.base() + "/pkg.tar.gz"}, {"signature", encoding::base64(sig)}}}}}};
  }

  // Returns the message of a CommandError. Another kind of exception passes through and fails the
  // test, and a call that succeeds gives a text that matches no expected message.
  std::string failure_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const CommandError& e) {
      return e.what();
    }
    return "<no failure>";
  }
  void install(const std::string& expected, const std::string& running = "1.0.0") {
    download_and_install_app_update(config, running, std::nullopt, expected, record);
  }
  // Both halves are needed: the package brings velto and has no old.txt, so a folder merged or
  // replaced halfway fails one of them.
  bool app_is_old() { return read_file(app + "/old.txt") == "old" && !stdfs::exists(app + "/velto"); }
  // Looks at the direct children of the temporary folder, which are the app folder's siblings, for
  // names containing ".update-".
  bool no_staging_left() {
    for (auto& e : stdfs::directory_iterator(dir.path()))
      if (e.path().filename().string().find(".update-") != std::string::npos) return false;
    return true;
  }
};

TEST_F(Updater, CheckAnswersTheNewerVersionOnly) {
  publish("1.2.0");
  auto m = check_for_app_update(config, "1.0.0", std::nullopt);
  ASSERT_TRUE(m);
  // The feed's date 2026-06-03T10:00:00Z is expected back with a space and a written-out offset.
  EXPECT_EQ(to_json(*m).dump(),
            R"({"currentVersion":"1.0.0","version":"1.2.0","date":"2026-06-03 10:00:00 +00:00","body":"Faster search"})");
  // An equal version is no update, and neither is 1.2.0 for someone running 1.3.0-alpha.1: the
  // pre-release ranks below 1.3.0 but still above 1.2.0.
  for (const char* running : {"1.2.0", "1.3.0-alpha.1", "2.0.0"})
    EXPECT_FALSE(check_for_app_update(config, running, std::nullopt)) << running;
  EXPECT_TRUE(check_for_app_update(config, "1.2.0-alpha.9", "stable"));  // a pre-release is older

  // Fields missing from the feed must show up as null, not vanish from the answer.
  site.feed.erase("notes");
  site.feed.erase("pub_date");
  EXPECT_EQ(to_json(*check_for_app_update(config, "1.0.0", std::nullopt)).dump(),
            R"({"currentVersion":"1.0.0","version":"1.2.0","date":null,"body":null})");

  // Status 204 means there is nothing to offer and is not an error, while 500 has to surface as
  // one.
  site.feed_status = 204;
  EXPECT_FALSE(check_for_app_update(config, "1.0.0", std::nullopt));
  site.feed_status = 500;
  EXPECT_EQ(failure_of([&] { check_for_app_update(config, "1.0.0", std::nullopt); }),
            "Failed to check for updates: the update feed answered with status 500 Internal Server Error");
}

TEST_F(Updater, DownloadsVerifiesAndInstallsWithProgress) {
  publish("1.2.0");
  install("1.2.0");
  // Guards the loop below: with Started first and Finished last, three events mean at least one
  // Progress.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), Json({{"event", "Started"}, {"data", {{"contentLength", site.package.size()}}}}));
  EXPECT_EQ(events.back(), Json({{"event", "Finished"}}));
  // The chunk lengths are increments, not running totals, so their sum has to equal the package
  // size.
  std::uint64_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, site.package.size());

  EXPECT_EQ(read_file(app + "/velto"), "#!/bin/sh\necho 1.2.0\n");
  EXPECT_EQ(json::parse(read_file(app + "/velto-install.json"))["version"], "1.2.0");
  // The package has no old.txt, so its absence shows that the folder was replaced and not unpacked
  // over.
  EXPECT_FALSE(stdfs::exists(app + "/old.txt"));
  struct stat st{};
  ::stat(app.c_str(), &st);
  // The app folder keeps the mode SetUp() gave the old one, while the program inside takes its
  // mode from the package.
  EXPECT_EQ(st.st_mode & 0777, 0751u);
  ::stat((app + "/velto").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_TRUE(no_staging_left());
}

TEST_F(Updater, WithoutContentLengthStartedCarriesNull) {
  publish("1.2.0");
  site.chunked = true;
  install("1.2.0");
  EXPECT_EQ(events.front(), Json({{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
  // More than three events means at least two Progress events, so progress is still reported piece
  // by piece when the total is unknown.
  EXPECT_GT(events.size(), 3u);
  EXPECT_EQ(events.back(), Json({{"event", "Finished"}}));
}

TEST_F(Updater, ATamperedPackageIsRefusedAndNothingIsReplaced) {
  publish("1.2.0");
  // Flips one bit and leaves the length alone, so the download itself completes and the refusal
  // has to come from the signature check.
  site.package[site.package.size() / 2] ^= 0x20;
  EXPECT_EQ(failure_of([&] { install("1.2.0"); }),
            "Failed to download and install update: the signature does not match the package");
  EXPECT_EQ(events.back(), Json({{"event", "Finished"}}));  // sent before the check
  EXPECT_TRUE(app_is_old());
  EXPECT_TRUE(no_staging_left());

  // Signed by someone else.
  publish("1.2.0");
  // The key is given here as the raw key file, not in base64 as in SetUp(). The message expected
  // below is about a different key, so this form has to be readable too.
  config.public_key = testing::make_key(dir / "stranger").public_file;
  EXPECT_EQ(failure_of([&] { install("1.2.0"); }),
            "Failed to download and install update: the signature was made with another key");
  EXPECT_TRUE(app_is_old());
}

TEST_F(Updater, RefusesBeforeDownloadingAnythingWhenTheOfferIsNotTheExpectedOne) {
  publish("1.3.0");
  struct Case {
    std::string expected, running, error;
  } cases[] = {
      {"1.2.0", "1.0.0", "Expected update version 1.2.0, found 1.3.0"},
      {"1.3.0", "1.3.0", "No update is currently available"},
      {"1.3.0", "2.0.0", "No update is currently available"},
  };
  // The three cases cover an offer other than the expected one, a running version equal to the
  // offer, and one newer than it.
  for (const auto& c : cases) EXPECT_EQ(failure_of([&] { install(c.expected, c.running); }), c.error);
  site.feed_status = 204;
  EXPECT_EQ(failure_of([&] { install("1.3.0"); }), "No update is currently available");
  // No package request and no Started event: the decision is made from the feed alone.
  EXPECT_EQ(site.package_hits, 0);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(app_is_old());
}

TEST_F(Updater, RefusesWhatItCannotSafelyInstall) {
  publish("1.2.0");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string error;
  } cases[] = {
      {"package over plain http elsewhere",
       [&] { site.feed["platforms"]["linux-test"]["url"] = "http://example.org/pkg.tar.gz"; },
       "Failed to download and install update: package address: only https addresses are accepted "
       "(http://example.org/pkg.tar.gz)"},
      {"a folder the system's package manager owns", [&] { stdfs::remove(app + "/velto-install.json"); },
       "Failed to download and install update: " + app +
           " was not installed from a Velto update package; install version 1.2.0 with the system's package manager"},
      {"larger than allowed", [&] { config.max_package_bytes = 1000; },
       "Failed to download and install update: the package is larger than 1000 bytes"},
      {"no signing key in this build", [&] { config.public_key.clear(); },
       "Failed to build updater: this build carries no update signing key"},
  };
  for (const auto& c : cases) {
    // Everything the cases change is put back before each one, since an arrange step leaves its
    // mark on the feed, the config or the app folder. Without this a later case would fail with an
    // earlier case's error.
    publish("1.2.0");
    write_file(app + "/velto-install.json", R"({"version": "1.0.0"})");
    // 512 MiB, far above the roughly 200 kB package, so the size limit matters only in the case
    // that lowers it to 1000.
    config.max_package_bytes = 512ull << 20;
    config.public_key = encoding::base64(key.public_file);
    c.arrange();
    EXPECT_EQ(failure_of([&] { install("1.2.0"); }), c.error) << c.what;
    // Checks old.txt and velto only, so it also holds for the case that removed
    // velto-install.json.
    EXPECT_TRUE(app_is_old()) << c.what;
  }
}

TEST_F(Updater, ASecondRunWhileOneIsUnderWayIsRefused) {
  publish("1.2.0");
  // Holds the package answer so that the first run stays in its download. The hit counter then
  // shows that it got there, which makes the overlap certain and not a matter of timing.
  site.hold = true;
  std::thread first([&] { install("1.2.0"); });
  while (site.package_hits == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The first run is adding to the fixture's events from its own thread, so the second run records
  // into a list of its own.
  std::vector<Json> second_events;
  EXPECT_EQ(failure_of([&] {
              download_and_install_app_update(config, "1.0.0", std::nullopt, "1.2.0",
                                              [&](const Json& m) { second_events.push_back(m); });
            }),
            "Failed to download and install update: another update is being installed");
  site.hold = false;
  // The join comes before the folder is read, as the first run finishes its install only after the
  // package is released.
  first.join();
  EXPECT_TRUE(second_events.empty());
  EXPECT_EQ(read_file(app + "/velto"), "#!/bin/sh\necho 1.2.0\n");
}

// A tar.gz built entry by entry, for packages no honest release would contain.
std::string crafted_package(const std::vector<std::tuple<std::string, mode_t, std::string>>& entries) {
  // Each entry is a name, a file type and a text that serves as content for a regular file, as
  // target for a link, and is ignored otherwise. libarchive hands its output to the callback,
  // which appends it here.
  std::string out;
  auto* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open(
      a, &out, nullptr,
      [](struct archive*, void* ud, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(ud)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& [name, type, content] : entries) {
    auto* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, type);
    // Folders get 0644 as well, without the execute bit, and the unpacker still has to place files
    // below them.
    archive_entry_set_perm(e, 0644);
    if (type == AE_IFLNK) archive_entry_set_symlink(e, content.c_str());
    // The size goes into the entry's header, so it must be set before the header is written and
    // match the data that follows.
    if (type == AE_IFREG) archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
    archive_write_header(a, e);
    if (type == AE_IFREG) archive_write_data(a, content.data(), content.size());
    archive_entry_free(e);
  }
  // Closing flushes what is still buffered through the callback, so the string is complete only
  // after this.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

TEST(UpdatePackage, UnpacksOnlyInsideItsFolder) {
  TempDir dir;
  // Links are judged from where they sit: for a/lib, the first ".." of "../../etc" reaches the
  // package folder and the second one leaves it.
  struct Case {
    const char* what;
    std::vector<std::tuple<std::string, mode_t, std::string>> entries;
    std::string error;
  } cases[] = {
      {"parent path", {{"../evil", AE_IFREG, "x"}}, "the package holds a path outside its folder: ../evil"},
      {"absolute path", {{"/tmp/evil", AE_IFREG, "x"}}, "the package holds a path outside its folder: /tmp/evil"},
      {"link out", {{"lib", AE_IFLNK, "/etc"}}, "the package holds a link out of its folder: lib"},
      {"link up", {{"a/lib", AE_IFLNK, "../../etc"}}, "the package holds a link out of its folder: a/lib"},
      {"device", {{"dev", AE_IFCHR, ""}}, "the package holds a special file: dev"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto dest = dir / ("d" + std::to_string(n++));
    stdfs::create_directories(dest);
    try {
      // The limit of 1 MiB is far above these tiny entries, so a refusal here is about the path or
      // the type, not the size.
      extract_package(crafted_package(c.entries), dest, 1 << 20);
      ADD_FAILURE() << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error) << c.what;
    }
  }
  EXPECT_FALSE(stdfs::exists(dir.path() + "/../evil"));

  // The accepted counterpart: names starting with "./" and a link that stays inside. Reading
  // through current/velto shows that the link works.
  auto dest = dir / "ok";
  stdfs::create_directories(dest);
  extract_package(crafted_package({{"./bin/", AE_IFDIR, ""}, {"./bin/velto", AE_IFREG, "run"}, {"current", AE_IFLNK, "bin"}}),
                  dest, 1 << 20);
  EXPECT_EQ(read_file(dest + "/current/velto"), "run");
  // 5000 bytes of content against a limit of 1000.
  EXPECT_THROW(extract_package(crafted_package({{"big", AE_IFREG, std::string(5000, 'x')}}), dir / "ok2", 1000),
               std::runtime_error);
  EXPECT_THROW(extract_package("not an archive", dir / "ok3", 1000), std::runtime_error);
}

TEST(UpdaterCommands, AnswerThroughTheDispatcher) {
  lib::AppState app;
  lib::Dispatcher d(app);
  auto r = d.call({"check_for_app_update", Json{{"releaseChannel", nullptr}}});
  EXPECT_FALSE(r.ok);  // this build has no update site
  // rfind with position 0 matches only at the start, so this tests for a prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(r.value.get<std::string>().rfind("Invalid updater endpoint: ", 0), 0u) << r.value;
  auto dl = d.call({"download_and_install_app_update",
                    Json{{"releaseChannel", "stable"}, {"expectedVersion", "1.0.0"}, {"onEvent", "__CHANNEL__:7"}}});
  EXPECT_FALSE(dl.ok);
  EXPECT_EQ(dl.value.get<std::string>().rfind("Invalid updater endpoint: ", 0), 0u) << dl.value;
}

}  // namespace
}  // namespace velto::app_updater
