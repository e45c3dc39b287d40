// The one parallel loop: indices handed out one at a time from a shared counter, so that
// uneven work (big and small files) spreads over the threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace velto::parallel {

// Runs fn(i) for every i in [0, n) on up to `max_threads` threads (the calling thread is one
// of them); below `min_parallel` items everything runs on the calling thread. fn must not
// throw.
template <class F>
void parallel_for(std::size_t n, F&& fn, std::size_t min_parallel = 64, unsigned max_threads = 16) {
  unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), max_threads));
  if (n < min_parallel || threads == 1) {
    for (std::size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, n));
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) fn(i);
  };
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& th : pool) th.join();
}

}  // namespace velto::parallel
