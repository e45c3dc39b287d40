/*
 * Runs the one vault watcher held in the application state and turns its file notifications into
 * events for the front-end. Starting builds and arms a new watcher completely before it replaces
 * the old one, so an error leaves the old one in place. Its callback filters the paths and emits
 * what is left. The three folder names skipped when watching are tested again on reported paths,
 * so the two lists have to agree.
 */
#include "vault_watcher/watcher.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <memory>
#include <system_error>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"

namespace velto::vault_watcher {
namespace {
constexpr const char* kTarget = "velto_lib::vault_watcher::desktop";
constexpr std::string_view kJournalFolder = ".velto-rename-txn";

// Splits at "/" and leaves out empty and "." parts, so "/v//a/." gives "v" and "a". The parts are
// views into `path` and must not outlive its text.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    auto j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    auto c = path.substr(i, j - i);
    if (!c.empty() && c != "." && c != "..") out.push_back(c);
    i = j + 1;
  }
  return out;
}

// Component-wise equality: a trailing "/" or a "." component makes no difference.
bool same_path(std::string_view a, std::string_view b) {
  auto ca = components(a), cb = components(b);
  // The parts do not show a leading "/", so without this test "/v" and "v" would be equal.
  bool abs_a = !a.empty() && a.front() == '/', abs_b = !b.empty() && b.front() == '/';
  return abs_a == abs_b && ca == cb;
}

bool skip_subtree(const std::string& name) {
  return name == ".git" || name == "node_modules" || name == kJournalFolder;
}

struct InotifyVaultWatcher final : lib::ActiveVaultWatcher {
  std::string path;
  std::unique_ptr<platform::RecursiveWatcher> watcher;
};

}  // namespace

bool is_watchable_path(std::string_view path) {
  auto parts = components(path);
  // The journal's whole folder is ours: its staged files are not outside changes.
  for (auto c : parts)
    if (c == ".git" || c == "node_modules" || c == kJournalFolder) return false;
  // The root "/" has no parts, and `back()` on an empty vector would be undefined.
  if (parts.empty()) return true;
  std::string_view last = parts.back();
  // A name that is not UTF-8 is reported without looking at its prefix or suffix.
  if (!text::is_valid_utf8(last)) return true;
  if (last == ".DS_Store") return false;
  if (text::starts_with(last, ".#") || text::ends_with(last, "~")) return false;
  if (text::ends_with(last, ".tmp") || text::ends_with(last, ".swp") || text::ends_with(last, ".swx")) return false;
  return true;
}

json::Json vault_changed_payload(std::string_view vault_path, const std::vector<std::string>& paths) {
  json::Json p = json::Json::object();
  p["vaultPath"] = std::string(vault_path);
  p["paths"] = json::Json::array();
  for (auto& x : paths) p["paths"].push_back(x);
  return p;
}

void handle_notification(lib::EventSink& sink, const std::string& vault_path, const platform::FsNotification& note) {
  if (!note.error.empty()) {
    log::warn(kTarget, "Vault watcher event failed: {}", note.error);
    return;
  }
  std::vector<std::string> kept;
  // On overflow the reported paths are ignored and the list stays empty on purpose.
  if (!note.overflow) {
    for (auto& p : note.paths)
      if (is_watchable_path(p)) kept.push_back(text::utf8_lossy(p));
    // Must return before the event: an empty list would make the front-end reload everything for
    // changes that were all filtered out.
    if (kept.empty()) return;
  }
  // A failing sink is logged, so its exception does not escape into the watcher that made the
  // call.
  try {
    sink.emit("vault-changed", vault_changed_payload(vault_path, kept));
  } catch (const std::exception& e) {
    log::warn(kTarget, "Failed to emit vault watcher event: {}", e.what());
  }
}

void start(lib::AppState& app, const std::string& path) {
  if (path.empty()) throw CommandError("Vault path is required");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fail("Vault path is not a directory: {}", path);
  // Held until the new watcher is in place, so two starts at once cannot both replace it.
  std::lock_guard lock(app.vault_watcher.mutex);
  // With no watcher yet the cast gives null, and the test falls through to building one.
  if (auto* active = dynamic_cast<InotifyVaultWatcher*>(app.vault_watcher.watcher.get());
      active && same_path(active->path, path))
    return;
  auto next = std::make_unique<InotifyVaultWatcher>();
  next->path = path;
  std::string shown = text::utf8_lossy(path);
  // Paths are reported under the resolved folder, as the kernel sees it.
  char buf[PATH_MAX];
  std::string resolved = ::realpath(path.c_str(), buf) ? std::string(buf) : path;
  // The callback keeps this plain pointer, so the sink must outlive the watcher.
  lib::EventSink* sink = &app.events();
  try {
    next->watcher = std::make_unique<platform::RecursiveWatcher>(
        [sink, shown](const platform::FsNotification& n) { handle_notification(*sink, shown, n); }, skip_subtree);
  } catch (const std::system_error& e) {
    fail("Failed to create vault watcher: {}", e.code().message());
  }
  try {
    next->watcher->watch(resolved);
  } catch (const std::system_error& e) {
    fail("Failed to watch {}: {}", shown, e.code().message());
  }
  app.vault_watcher.watcher = std::move(next);
}

void stop(lib::AppState& app) {
  // Declared outside the locked block so that the watcher is destroyed after the mutex is
  // released. A second stop just moves out a null pointer.
  std::unique_ptr<lib::ActiveVaultWatcher> old;
  {
    std::lock_guard lock(app.vault_watcher.mutex);
    old = std::move(app.vault_watcher.watcher);
  }
}

}  // namespace velto::vault_watcher
