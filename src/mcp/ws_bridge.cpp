#include "mcp/ws_bridge.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"
#include "mcp/node_discovery.h"
#include "vault/lifecycle/vault_list.h"

namespace velto {
namespace {
namespace stdfs = std::filesystem;

// One thread for the whole process. It starts the bridge children, so that their
// parent-death signal is tied to a thread that never ends (Linux sends it when the
// starting *thread* goes), and it reaps a bridge that ended on its own, so that no
// zombie waits for the next sync.
class RunningBridge;

class BridgeSupervisor {
 public:
  static BridgeSupervisor& get() {
    static BridgeSupervisor* s = [] {
      auto* sup = new BridgeSupervisor();  // never destroyed: its thread runs until exit
      std::thread([sup] { sup->loop(); }).detach();
      instance_.store(sup);
      return sup;
    }();
    return *s;
  }
  // The supervisor if one was started, else null.
  static BridgeSupervisor* if_started() { return instance_.load(); }

  // Runs `fn` on the supervisor thread and waits for it.
  void run(std::function<void()> fn) {
    std::packaged_task<void()> task(std::move(fn));
    auto done = task.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(task));
    }
    cv_.notify_all();
    done.get();
  }

  // Called with the bridge's slot locked.
  void watch(RunningBridge* bridge) {
    {
      std::lock_guard lock(mutex_);
      for (auto* w : watched_)
        if (w == bridge) return;
      watched_.push_back(bridge);
    }
    cv_.notify_all();
  }
  void unwatch(RunningBridge* bridge) {
    std::lock_guard lock(mutex_);
    std::erase(watched_, bridge);
  }

 private:
  void loop() {
    pthread_setname_np(pthread_self(), "velto-ws-bridge");
    std::unique_lock lock(mutex_);
    for (;;) {
      auto has_job = [&] { return !jobs_.empty(); };
      if (watched_.empty())
        cv_.wait(lock, [&] { return has_job() || !watched_.empty(); });
      else
        cv_.wait_for(lock, std::chrono::milliseconds(500), has_job);
      while (!jobs_.empty()) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
      }
      reap_exited();
    }
  }

  // A sync in progress holds the slot's lock; such a bridge is looked at next time.
  void reap_exited();

  static inline std::atomic<BridgeSupervisor*> instance_{nullptr};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::packaged_task<void()>> jobs_;
  std::vector<RunningBridge*> watched_;
};

// The bridge child in its slot of the application state. The supervisor watches it
// until it is dropped; dropping it (a sync, a stop, the state going away) kills and
// reaps the child.
class RunningBridge final : public lib::WsBridgeChild::Running {
 public:
  RunningBridge(lib::WsBridgeChild& slot, std::unique_ptr<process::Child> child)
      : slot_(slot), child_(std::move(child)) {}
  ~RunningBridge() override {
    if (auto* sup = BridgeSupervisor::if_started()) sup->unwatch(this);
    if (!child_) return;
    child_->kill();
    child_->wait();
    log::info("velto_lib", "ws-bridge child process stopped");
  }
  std::timed_mutex& slot_mutex() { return slot_.mutex; }
  // Null once the child ended on its own and was reaped.
  std::unique_ptr<process::Child>& child() { return child_; }

 private:
  lib::WsBridgeChild& slot_;
  std::unique_ptr<process::Child> child_;
};

void BridgeSupervisor::reap_exited() {
  for (auto it = watched_.begin(); it != watched_.end();) {
    auto* bridge = *it;
    std::unique_lock slot_lock(bridge->slot_mutex(), std::try_to_lock);
    if (!slot_lock.owns_lock()) {
      ++it;
      continue;
    }
    auto& child = bridge->child();
    if (child && !child->running()) {
      auto r = child->wait();
      log::info("velto_lib::mcp", "ws-bridge exited by itself (pid: {}, status: {}, signal: {})",
                child->pid(), r.exit_code, r.signal);
      child.reset();
    }
    if (!child)
      it = watched_.erase(it);
    else
      ++it;
  }
}

bool is_directory(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace mcp {

SpawnedBridge spawn_ws_bridge(const std::string& canonical_vault) {
  SpawnedBridge out;
  auto node = find_node();
  if (!node.ok()) {
    out.error = node.error;
    return out;
  }
  auto dir = mcp_server_dir();
  if (!dir.ok()) {
    out.error = dir.error;
    return out;
  }
  process::Spec spec;
  spec.program = *node.path;
  spec.args = {(stdfs::path(*dir.path) / "ws-bridge.js").string()};
  spec.env_overrides = {{"VAULT_PATH", canonical_vault}, {"WS_PORT", kWsPort}, {"WS_UI_PORT", kWsUiPort}};
  spec.discard_stdout = true;
  // Nothing reads the bridge's diagnostics; a pipe left unread could block it.
  spec.discard_stderr = true;
  spec.parent_death_signal = SIGKILL;
  BridgeSupervisor::get().run([&] {
    try {
      out.child = process::Child::spawn(spec);
    } catch (const process::SpawnError& e) {
      out.error = fmt::format("Failed to spawn ws-bridge: {}", e.what());
    }
  });
  if (out.child)
    log::info("velto_lib::mcp", "ws-bridge spawned (pid: {}, vault: {})", out.child->pid(), canonical_vault);
  return out;
}

std::optional<std::string> load_active_vault(std::string& error) {
  std::optional<std::string> active;
  try {
    active = vault::vault_list::load_vault_list().active_vault;
  } catch (const CommandError& e) {
    error = e.what();
    return std::nullopt;
  }
  if (!active) return std::nullopt;
  auto trimmed = text::trim(*active);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

void stop_ws_bridge_child(lib::WsBridgeChild& slot) { slot.running.reset(); }

void stop_ws_bridge_child(lib::AppState& app) {
  // A sync under way is waited for, so the bridge it starts is stopped too; but not
  // without end: past the limit the process goes anyway, and the bridge's parent-death
  // signal takes it along.
  std::unique_lock lock(app.ws_bridge.mutex, kExitWait);
  if (!lock.owns_lock()) {
    log::warn("velto_lib", "ws-bridge sync still running at exit; leaving the bridge to the parent-death signal");
    return;
  }
  stop_ws_bridge_child(app.ws_bridge);
}

BridgeSyncResult sync_ws_bridge_for_vault(lib::AppState& app, const std::optional<std::string>& vault_path) {
  std::lock_guard lock(app.ws_bridge.mutex);
  auto& slot = app.ws_bridge;
  if (!vault_path) {
    stop_ws_bridge_child(slot);
    return {true, "stopped"};
  }
  std::error_code ec;
  auto canonical = stdfs::canonical(*vault_path, ec);
  if (ec) {
    stop_ws_bridge_child(slot);
    return {false, fmt::format("MCP bridge vault is not available: {} ({})", *vault_path, fs::error_text(ec))};
  }
  if (!is_directory(canonical.string())) {
    stop_ws_bridge_child(slot);
    return {false, fmt::format("MCP bridge vault is not available: {} is not a directory", *vault_path)};
  }
  stop_ws_bridge_child(slot);
  auto spawned = spawn_ws_bridge(canonical.string());
  if (!spawned.child) return {false, spawned.error};
  auto bridge = std::make_unique<RunningBridge>(slot, std::move(spawned.child));
  BridgeSupervisor::get().watch(bridge.get());
  slot.running = std::move(bridge);
  return {true, "started"};
}

void sync_ws_bridge_for_selected_vault(lib::AppState& app) {
  std::string error;
  auto active = load_active_vault(error);
  if (!error.empty())
    log::warn("velto_lib", "Failed to load active vault for ws-bridge startup: {}", error);
  if (active) {
    auto r = sync_ws_bridge_for_vault(app, active);
    if (!r.ok) log::warn("velto_lib", "Failed to start ws-bridge: {}", r.text);
    return;
  }
  log::info("velto_lib", "ws-bridge not started: no active vault selected");
}

void spawn_initial_ws_bridge_sync(lib::AppState& app) {
  try {
    std::thread([&app] {
      pthread_setname_np(pthread_self(), "velto-wsb-start");  // Linux keeps at most 15 bytes
      sync_ws_bridge_for_selected_vault(app);
    }).detach();
  } catch (const std::system_error& e) {
    log::warn("velto_lib", "Failed to start {}: {}", "velto-ws-bridge-startup", e.what());
  }
}

std::optional<int> running_bridge_pid(lib::AppState& app) {
  std::lock_guard lock(app.ws_bridge.mutex);
  auto* bridge = static_cast<RunningBridge*>(app.ws_bridge.running.get());
  if (!bridge || !bridge->child()) return std::nullopt;
  return bridge->child()->pid();
}

}  // namespace mcp
}  // namespace velto
