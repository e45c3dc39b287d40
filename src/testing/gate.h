// A gate that a fake server's handler waits at until the test opens it (or a long bound
// passes), so that a "slow" answer can never arrive before the client's time limit,
// however loaded the machine is.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velto::testing {

class Gate {
 public:
  ~Gate() { open(); }
  // Lets every waiter through, now and later. Call it before stopping the server whose
  // handlers wait here, so that stopping does not wait out the bound.
  void open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void wait(std::chrono::seconds bound = std::chrono::seconds(60)) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, bound, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace velto::testing
