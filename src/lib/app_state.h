// The application handle: the four shared states, registered (constructed) in this
// order, the event sink, and the services the desktop shell provides. Headless runs
// (tests, velto-cli) have no shell services.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/http_call.h"
#include "lib/events.h"
#include "velto/version.h"

namespace velto::lib {

// 1. The running websocket-bridge child, if any. The bridge module (mcp/ws_bridge.h)
// defines what the slot holds and how it stops; the state only owns it, so dropping the
// application state stops the bridge.
// How long stopping the bridge waits for a sync still under way.
inline constexpr std::chrono::milliseconds kBridgeLockWait{5000};

struct WsBridgeChild {
  struct Running {
    virtual ~Running() = default;
  };
  std::timed_mutex mutex;
  std::unique_ptr<Running> running;

  WsBridgeChild() = default;
  // A sync still under way is waited for, so that the bridge it starts is stopped too; but
  // not without end: past the limit the bridge is left to its parent-death signal.
  ~WsBridgeChild() {
    if (!mutex.try_lock_for(kBridgeLockWait)) {
      (void)running.release();
      return;
    }
    running.reset();
    mutex.unlock();
  }
};

// 2. Folders already allowed in the webview's asset-protocol scope.
struct AllowedAssetScopeRoots {
  std::mutex mutex;
  std::vector<std::string> roots;
};

// The main window's last normal frame, in logical units.
struct WindowFrame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// 3. The main-window frame kept while the application runs.
struct MainWindowFrameState {
  std::mutex mutex;
  std::optional<WindowFrame> frame;
};

// The active vault watcher; the watcher module derives from this.
struct ActiveVaultWatcher {
  virtual ~ActiveVaultWatcher() = default;
};

// 4. The optional active vault watcher.
struct VaultWatcherState {
  std::mutex mutex;
  std::unique_ptr<ActiveVaultWatcher> watcher;
};

// What only a desktop shell can do; commands that need it answer "not available"
// when the process has none (tests, velto-cli).
class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // Menu: sets the enabled state of the custom items with these ids; unknown ids are
  // skipped. Never fails.
  virtual void set_menu_items_enabled(const std::vector<std::string>& ids, bool enabled) {}
  // Un-minimises, shows and focuses the main window, when there is one.
  virtual void present_main_window() {}
  // Clipboard (plain text). Failures throw CommandError with the user-facing text.
  virtual void clipboard_set_text(const std::string& text) { unavailable("The clipboard"); }
  virtual std::string clipboard_get_text() { unavailable("The clipboard"); }
  // The window of `window_label`: minimum size (optionally growing it to fit) and the
  // title-bar double-click action. Failures throw CommandError.
  virtual void set_window_min_size(const std::string& window_label, double min_width, double min_height,
                                   bool grow_to_fit) {
    unavailable("Window control");
  }
  virtual void titlebar_double_click(const std::string& window_label) { unavailable("Window control"); }

 protected:
  [[noreturn]] static void unavailable(const char* what) {
    throw CommandError(std::string(what) + " is not available in this process");
  }
};

class AppState {
 public:
  explicit AppState(std::shared_ptr<EventSink> events = std::make_shared<NullEventSink>())
      : events_(std::move(events)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Declared in registration order; no code holds two of these locks at once.
  WsBridgeChild ws_bridge;
  AllowedAssetScopeRoots asset_scope;
  MainWindowFrameState main_window_frame;
  VaultWatcherState vault_watcher;

  EventSink& events() { return *events_; }
  std::string version = build::kVersion;
  // Set by the desktop shell at start-up; null when headless.
  ShellServices* shell = nullptr;
  // The settings of the relay calls the commands make, when a test gives its own (a
  // shorter limit, a loopback server's certificate); nothing: each family's defaults.
  std::optional<http::CallSettings> relay_calls;

 private:
  std::shared_ptr<EventSink> events_;
};

}  // namespace velto::lib
