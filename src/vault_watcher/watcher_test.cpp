#include "vault_watcher/watcher.h"

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/temp_home.h"
#include "testing/errors.h"

namespace velto::vault_watcher {
namespace {
using testing::error_of;
using testing::TempDir;

// Waits until some recorded event holds `path` (or the overflow form); all paths seen.
// The bound is generous for a loaded machine: it only matters when the event never comes.
bool wait_for_path(lib::RecordingEventSink& sink, const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    for (auto& e : sink.events())
      for (auto& p : e.payload["paths"])
        if (p == path) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(VaultWatcher, PathFilter) {
  struct Case {
    const char* path;
    bool watchable;
  } cases[] = {
      {"/v/note.md", true},
      {"/v/.gitignore", true},
      {"/v/.git/index", false},
      {"/v/.git", false},
      {"/v/web/node_modules/x/y.js", false},
      {"/v/.DS_Store", false},
      {"/v/.velto-rename-txn", false},
      {"/v/.velto-rename-txn/op/staged.md", false},
      {"/v/.#note.md", false},
      {"/v/note.md~", false},
      {"/v/x.tmp", false},
      {"/v/.note.md.swp", false},
      {"/v/.note.md.swx", false},
      {"/", true},
  };
  for (auto& c : cases) EXPECT_EQ(is_watchable_path(c.path), c.watchable) << c.path;
}

TEST(VaultWatcher, NotificationsBecomeEvents) {
  lib::RecordingEventSink sink;
  handle_notification(sink, "/v/", {{"/v/.git/HEAD", "/v/a.swp"}, false, ""});
  EXPECT_TRUE(sink.events().empty());
  handle_notification(sink, "/v/", {{"/v/.git/HEAD", "/v/a.md", "/v/b.md"}, false, ""});
  handle_notification(sink, "/v/", {{}, false, "boom"});
  // Events the kernel dropped: an empty list asks the front-end to reload everything.
  handle_notification(sink, "/v/", {{"/v/.git/HEAD"}, true, ""});
  auto events = sink.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "vault-changed");
  EXPECT_EQ(events[0].payload.dump(), R"({"vaultPath":"/v/","paths":["/v/a.md","/v/b.md"]})");
  EXPECT_EQ(events[1].payload.dump(), R"({"vaultPath":"/v/","paths":[]})");
}

TEST(VaultWatcher, ReportsChangesIncludingNewFoldersAndSwitches) {
  auto sink = std::make_shared<lib::RecordingEventSink>();
  lib::AppState app(sink);
  TempDir v, w;
  testing::write_file(v / "sub/old.md", "x");
  EXPECT_EQ(error_of([&] { start(app, ""); }), "Vault path is required");
  EXPECT_EQ(error_of([&] { start(app, v / "sub/old.md"); }), "Vault path is not a directory: " + (v / "sub/old.md"));
  start(app, v.path() + "/");
  auto* first = app.vault_watcher.watcher.get();
  start(app, v.path() + "/.");  // the same folder: the running watcher stays
  EXPECT_EQ(app.vault_watcher.watcher.get(), first);

  testing::write_file(v / "sub/old.md", "changed");
  EXPECT_TRUE(wait_for_path(*sink, v / "sub/old.md"));
  EXPECT_EQ(sink->events().front().payload["vaultPath"], v.path() + "/");
  // A folder made together with its files: the files are reported although they may
  // exist before the folder's own watch does.
  testing::write_file(v / "fresh/deep/n.md", "n");
  EXPECT_TRUE(wait_for_path(*sink, v / "fresh/deep/n.md"));
  testing::write_file(v / "fresh/deep/later.md", "l");
  EXPECT_TRUE(wait_for_path(*sink, v / "fresh/deep/later.md"));
  EXPECT_EQ(error_of([&] { start(app, v / "nope"); }), "Vault path is not a directory: " + (v / "nope"));
  EXPECT_EQ(app.vault_watcher.watcher.get(), first);

  start(app, w.path());
  testing::write_file(w / "other.md", "o");
  EXPECT_TRUE(wait_for_path(*sink, w / "other.md"));
  EXPECT_EQ(sink->events().back().payload["vaultPath"], w.path());
  stop(app);
  stop(app);
  EXPECT_EQ(app.vault_watcher.watcher, nullptr);
}

}  // namespace
}  // namespace velto::vault_watcher
