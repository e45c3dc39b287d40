/*
 * Jobs pass through one queue guarded by one mutex; workers take them in order and drain the queue
 * even after the destructor has asked them to stop.
 */
#include "lib/thread_pool.h"

namespace velto::lib {

ThreadPool::ThreadPool(std::size_t max_threads) : max_threads_(max_threads ? max_threads : 1) {}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
    // A worker that was woken but has not run yet still counts as idle, so the queue length is
    // compared: one idle worker and two queued jobs start a second thread.
    if (idle_ < jobs_.size() && threads_.size() < max_threads_)
      threads_.emplace_back([this] { worker(); });
  }
  cv_.notify_one();
}

void ThreadPool::worker() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping and drained
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // Released while the job runs, or a job that calls post would deadlock on mu_.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace velto::lib
