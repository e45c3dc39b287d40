/*
 * Keeps a table from watch descriptors to folder paths, since a kernel event carries only the
 * descriptor and an entry's name. watch fills the table and starts a thread; run then waits for
 * events, turns them into full paths and updates the table as folders come and go. Once the thread
 * runs, it alone uses the table, so no lock is needed. The destructor wakes the thread through a
 * second descriptor and joins it before closing either.
 */
#include "platform/inotify_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/log.h"
#include "core/walk.h"

namespace velto::platform {
namespace {
constexpr const char* kTarget = "velto_lib::vault_watcher::desktop";
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}  // namespace

struct RecursiveWatcher::Impl {
  Callback callback;
  SkipDir skip_dir;
  int inotify_fd = -1;
  int stop_fd = -1;
  std::thread thread;
  std::map<int, std::string> dirs;  // watch descriptor -> folder path (thread-owned after start)

  // Watches one folder; false when the kernel refuses.
  bool watch_folder(const std::string& dir, bool follow) {
    // Adding a folder that is already watched returns the same descriptor, so watch and add_tree
    // can both add the root.
    int wd = ::inotify_add_watch(inotify_fd, dir.c_str(), kMask | (follow ? 0 : IN_DONT_FOLLOW));
    if (wd < 0) {
      log::warn(kTarget, "Failed to watch {}: {}", dir, std::strerror(errno));
      return false;
    }
    dirs[wd] = dir;
    return true;
  }

  // Watches `dir` and the folders below it (links are not followed). With `found`, every
  // entry found is added to it (a folder that appeared after its parent's event may
  // already hold files). Each folder is watched before it is listed.
  void add_tree(const std::string& dir, bool follow, std::vector<std::string>* found) {
    if (!watch_folder(dir, follow)) return;
    static const fs::WalkOptions kEveryEntry{.order = fs::WalkOrder::FolderByFolder};
    fs::walk(dir, kEveryEntry, [&](const fs::WalkEntry& e) {
      if (found) found->push_back(e.path);
      if (e.kind != fs::WalkKind::Folder) return fs::WalkStep::Continue;
      // The skipped folder itself has been reported above; only its contents are left out.
      if (skip_dir && skip_dir(std::string(e.name))) return fs::WalkStep::Skip;
      return watch_folder(e.path, false) ? fs::WalkStep::Continue : fs::WalkStep::Skip;
    });
  }

  void forget_tree(const std::string& dir) {
    for (auto it = dirs.begin(); it != dirs.end();) {
      const std::string& p = it->second;
      // The slash test keeps siblings: dropping "/v/a" removes "/v/a/b" but not "/v/ab".
      if (p == dir || (p.size() > dir.size() && p.compare(0, dir.size(), dir) == 0 && p[dir.size()] == '/')) {
        ::inotify_rm_watch(inotify_fd, it->first);
        it = dirs.erase(it);
      } else {
        ++it;
      }
    }
  }

  void run() {
    alignas(inotify_event) char buf[64 * 1024];
    pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        callback({{}, false, std::strerror(errno)});
        return;
      }
      if (fds[1].revents) return;
      ssize_t n = ::read(inotify_fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        callback({{}, false, std::strerror(errno)});
        return;
      }
      FsNotification note;
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + ev->len;
        if (ev->mask & IN_Q_OVERFLOW) {
          note.overflow = true;
          continue;
        }
        auto it = dirs.find(ev->wd);
        // Events already queued for a watch that forget_tree removed can still arrive; their
        // descriptor is no longer in the table.
        if (it == dirs.end()) continue;
        if (ev->mask & IN_IGNORED) {
          dirs.erase(it);
          continue;
        }
        // A copy, because the calls below can change or erase table entries.
        std::string dir = it->second;
        std::string path = ev->len ? dir + "/" + ev->name : dir;
        // Only repeats in a row are merged: a, a, b, a is reported as a, b, a.
        if (note.paths.empty() || note.paths.back() != path) note.paths.push_back(path);
        if ((ev->mask & IN_ISDIR) && ev->len) {
          if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
            if (!(skip_dir && skip_dir(ev->name))) add_tree(path, false, &note.paths);
          } else if (ev->mask & IN_MOVED_FROM) {
            // A watch follows the folder, not its name, so the old paths would be wrong after a
            // move. If the folder lands inside the tree, IN_MOVED_TO adds it again under the new
            // path.
            forget_tree(path);
          }
        }
      }
      if (note.overflow || !note.paths.empty()) callback(note);
    }
  }
};

RecursiveWatcher::RecursiveWatcher(Callback callback, SkipDir skip_dir) : impl_(std::make_unique<Impl>()) {
  impl_->callback = std::move(callback);
  impl_->skip_dir = std::move(skip_dir);
  impl_->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (impl_->inotify_fd < 0) throw std::system_error(errno, std::generic_category());
  impl_->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl_->stop_fd < 0) {
    int err = errno;
    ::close(impl_->inotify_fd);
    throw std::system_error(err, std::generic_category());
  }
}

RecursiveWatcher::~RecursiveWatcher() {
  // No thread exists when watch was never called or threw. The object must not be destroyed from
  // its own callback, as a thread cannot join itself.
  if (impl_->thread.joinable()) {
    uint64_t one = 1;
    (void)!::write(impl_->stop_fd, &one, sizeof one);
    impl_->thread.join();
  }
  ::close(impl_->inotify_fd);
  ::close(impl_->stop_fd);
}

void RecursiveWatcher::watch(const std::string& root) {
  // add_tree only logs a refused folder, so the root is tried here first to make a failure throw.
  // Call watch once: assigning over a joinable thread ends the program.
  int wd = ::inotify_add_watch(impl_->inotify_fd, root.c_str(), kMask);
  if (wd < 0) throw std::system_error(errno, std::generic_category());
  impl_->add_tree(root, true, nullptr);
  impl_->thread = std::thread([this] { impl_->run(); });
}

}  // namespace velto::platform
