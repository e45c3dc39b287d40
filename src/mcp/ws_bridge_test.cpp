#include "mcp/ws_bridge.h"

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/text.h"
#include "lib/dispatcher.h"
#include "mcp/node_discovery.h"
#include "testing/scoped_env.h"
#include "testing/temp_home.h"

namespace velto {
namespace {
using testing::ScopedEnv;
using testing::write_script;
using velto::testing::read_file;
using velto::testing::TempDir;
using velto::testing::TempHome;
namespace stdfs = std::filesystem;

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool eventually(const std::function<bool()>& f) {
  // Generous for a loaded machine: the bound only matters when the condition never holds.
  for (int i = 0; i < 1200; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return f();
}

// A fake `node` first on PATH: it records each start (pid, argument, environment) in
// the log and then waits, as the bridge does; with FAKE_BRIDGE_EXIT set it ends at once.
struct BridgeFixture : ::testing::Test {
  TempHome home;
  TempDir bin;
  std::string log = bin / "starts.log";
  std::optional<ScopedEnv> path, log_env;

  void SetUp() override {
    write_script(bin / "node",
                 "if [ \"$1\" = --version ]; then\n"
                 "  [ -n \"$FAKE_NODE_SLOW\" ] && : > \"$FAKE_NODE_SLOW\" && sleep 1\n"
                 "  echo v20.11.0; exit 0\nfi\n"
                 "echo \"$$ $1 $VAULT_PATH $WS_PORT $WS_UI_PORT\" >> \"$FAKE_BRIDGE_LOG\"\n"
                 "[ -n \"$FAKE_BRIDGE_EXIT\" ] && exit 3\n"
                 "exec sleep 600\n");
    path.emplace("PATH", bin.path() + ":" + std::getenv("PATH"));
    log_env.emplace("FAKE_BRIDGE_LOG", log);
  }

  std::vector<std::vector<std::string>> starts(std::size_t at_least) {
    std::vector<std::vector<std::string>> out;
    eventually([&] {
      out.clear();
      for (auto& line : text::split(read_file(log), '\n'))
        if (!line.empty()) out.push_back(text::split(line, ' '));
      return out.size() >= at_least;
    });
    return out;
  }
  pid_t running_pid(lib::AppState& app) { return mcp::running_bridge_pid(app).value_or(-1); }
};

using WsBridge = BridgeFixture;

lib::Answer sync_command(lib::Dispatcher& d, lib::Json args) {
  return d.call({"sync_mcp_bridge_vault", std::move(args)});
}

TEST_F(WsBridge, StartsReplacesAndStopsOneChildWithItsEnvironment) {
  lib::AppState app;
  lib::Dispatcher d(app);
  stdfs::create_directories(home / "Notes");
  auto canonical = stdfs::canonical(home / "Notes").string();
  auto bridge_js = *mcp::mcp_server_dir().path + "/ws-bridge.js";

  auto a = sync_command(d, {{"vaultPath", "  ~/Notes "}});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(a.value, "started");
  auto first = starts(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], (std::vector<std::string>{first[0][0], bridge_js, canonical, "9710", "9711"}));
  pid_t pid1 = running_pid(app);
  EXPECT_EQ(std::to_string(pid1), first[0][0]);

  // The same vault again: a new child, the old one killed and reaped first.
  EXPECT_EQ(sync_command(d, {{"vaultPath", canonical}}).value, "started");
  pid_t pid2 = running_pid(app);
  EXPECT_NE(pid2, pid1);
  EXPECT_TRUE(process_gone(pid1));
  EXPECT_EQ(starts(2).size(), 2u);

  for (lib::Json args : {lib::Json::object(), lib::Json{{"vaultPath", nullptr}}, lib::Json{{"vaultPath", "  "}}}) {
    auto r = sync_command(d, args);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, "stopped");
    EXPECT_EQ(running_pid(app), -1);
  }
  EXPECT_TRUE(process_gone(pid2));
}

TEST_F(WsBridge, AnUnusableVaultStopsTheBridgeWithTheReason) {
  lib::AppState app;
  velto::testing::write_file(home / "file.md", "x");
  struct Case {
    std::string path, error;
  } cases[] = {
      {home / "file.md", "MCP bridge vault is not available: " + home / "file.md" + " is not a directory"},
      {home / "missing", "MCP bridge vault is not available: " + home / "missing" +
                             " (No such file or directory (os error 2))"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(mcp::sync_ws_bridge_for_vault(app, home.path()).text, "started");
    pid_t pid = running_pid(app);
    auto r = mcp::sync_ws_bridge_for_vault(app, c.path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.error);
    EXPECT_EQ(running_pid(app), -1);
    EXPECT_TRUE(process_gone(pid));
  }
}

TEST_F(WsBridge, ABridgeThatDiesIsReaped) {
  lib::AppState app;
  ScopedEnv exit_at_once("FAKE_BRIDGE_EXIT", "1");
  ASSERT_EQ(mcp::sync_ws_bridge_for_vault(app, home.path()).text, "started");
  auto pid = static_cast<pid_t>(std::stoi(starts(1).at(0).at(0)));
  // Reaped without any further sync: no zombie is left behind.
  EXPECT_TRUE(eventually([&] { return running_pid(app) == -1 && process_gone(pid); }));
}

TEST_F(WsBridge, ExitWaitsForASyncUnderWayAndStopsWhatItStarted) {
  std::mutex m;
  std::vector<std::string> records;
  log::set_sink([&](log::Level, std::string_view, std::string_view msg) {
    std::lock_guard lock(m);
    records.emplace_back(msg);
  });
  lib::AppState app;
  // The version probe marks that it runs (the sync holds the lock then) and stays a while.
  const std::string probing = bin / "probing";
  ScopedEnv slow("FAKE_NODE_SLOW", probing);
  std::thread sync([&] { EXPECT_EQ(mcp::sync_ws_bridge_for_vault(app, home.path()).text, "started"); });
  EXPECT_TRUE(eventually([&] { return stdfs::exists(probing); }));
  mcp::stop_ws_bridge_child(app);
  sync.join();
  log::set_sink({});
  EXPECT_EQ(running_pid(app), -1);
  // "ws-bridge spawned (pid: N, vault: ...)" came before "ws-bridge child process stopped".
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], "ws-bridge child process stopped");
  ASSERT_TRUE(text::starts_with(records[0], "ws-bridge spawned (pid: ")) << records[0];
  EXPECT_TRUE(process_gone(static_cast<pid_t>(std::stoi(records[0].substr(24)))));
}

TEST_F(WsBridge, StartUpSyncUsesTheTrimmedActiveVault) {
  std::vector<std::string> records;
  log::set_sink([&](log::Level, std::string_view target, std::string_view m) {
    records.push_back(std::string(target) + ": " + std::string(m));
  });
  {
    lib::AppState app;
    mcp::sync_ws_bridge_for_selected_vault(app);
    EXPECT_EQ(running_pid(app), -1);
    EXPECT_EQ(records.back(), "velto_lib: ws-bridge not started: no active vault selected");

    velto::testing::write_file(home / ".config/com.velto.com/vaults.json",
                               "{\"vaults\": [], \"active_vault\": \"  " + home.path() + "  \"}");
    mcp::sync_ws_bridge_for_selected_vault(app);
    EXPECT_NE(running_pid(app), -1);
    EXPECT_EQ(starts(1).at(0).at(2), stdfs::canonical(home.path()).string());

    velto::testing::write_file(home / ".config/com.velto.com/vaults.json", "{broken");
    mcp::sync_ws_bridge_for_selected_vault(app);
    EXPECT_TRUE(text::starts_with(records[records.size() - 2],
                                  "velto_lib: Failed to load active vault for ws-bridge startup: Failed to parse vault list: "));
    mcp::stop_ws_bridge_child(app);
  }
  log::set_sink({});
}

TEST_F(WsBridge, TheBridgeDiesWithTheApplication) {
  // A dropped application state stops its bridge...
  {
    lib::AppState app;
    ASSERT_EQ(mcp::sync_ws_bridge_for_vault(app, home.path()).text, "started");
    starts(1);
  }
  auto pid = static_cast<pid_t>(std::stoi(starts(1).at(0).at(0)));
  EXPECT_TRUE(process_gone(pid));

  // ...and an application that ends without any clean-up takes it along too.
  // The death test runs in a fresh copy of this program with its own fixture; the
  // bridge it starts reports to this test's log.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // (The copy runs this test from the top again, and inherits the variable.)
  std::optional<ScopedEnv> report_here;
  if (!std::getenv("FAKE_BRIDGE_PARENT_LOG")) report_here.emplace("FAKE_BRIDGE_PARENT_LOG", log);
  EXPECT_EXIT(
      {
        log = std::getenv("FAKE_BRIDGE_PARENT_LOG");
        ::setenv("FAKE_BRIDGE_LOG", log.c_str(), 1);
        auto* app = new lib::AppState();
        mcp::sync_ws_bridge_for_vault(*app, home.path());
        starts(2);
        std::error_code ec;
        stdfs::remove_all(home.path(), ec);  // no destructors run past _exit
        stdfs::remove_all(bin.path(), ec);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  auto all = starts(2);
  ASSERT_EQ(all.size(), 2u);
  auto orphan = static_cast<pid_t>(std::stoi(all[1][0]));
  EXPECT_TRUE(eventually([&] { return process_gone(orphan); }));
}

}  // namespace
}  // namespace velto
