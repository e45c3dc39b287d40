// A recursive folder watcher over inotify. Every folder below the root gets its own watch
// (links are not followed below the root); folders that appear later are watched as they
// appear and then listed, so files made in them before their watch existed are reported
// too. Each batch of kernel events reaches the callback, on the watcher's own thread, as
// one notification in the kernel's order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velto::platform {

struct FsNotification {
  std::vector<std::string> paths;  // absolute, in the order reported
  bool overflow = false;           // the kernel dropped events: the listener must rescan
  std::string error;               // non-empty: a failure of the event service
};

class RecursiveWatcher {
 public:
  using Callback = std::function<void(const FsNotification&)>;
  // Folder names whose subtrees are not watched (their changes are never wanted).
  using SkipDir = std::function<bool(const std::string& name)>;

  // Throws std::system_error when inotify is not available.
  RecursiveWatcher(Callback callback, SkipDir skip_dir = {});
  ~RecursiveWatcher();  // stops the thread
  RecursiveWatcher(const RecursiveWatcher&) = delete;
  RecursiveWatcher& operator=(const RecursiveWatcher&) = delete;

  // Watches `root` and every folder below it and starts delivering. Throws
  // std::system_error when the root cannot be watched.
  void watch(const std::string& root);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velto::platform
