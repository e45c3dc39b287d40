/*
 * Keeps one process-wide sink behind a mutex, with an atomic flag that lets has_sink answer
 * without the lock.
 */
#include "core/log.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace velto::log {
namespace {
std::mutex mu;
std::shared_ptr<Sink> sink;
std::atomic<bool> installed{false};
}  // namespace

void set_sink(Sink s) {
  std::lock_guard lock(mu);
  sink = s ? std::make_shared<Sink>(std::move(s)) : nullptr;
  installed = sink != nullptr;
}

bool has_sink() { return installed.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string_view message) {
  std::shared_ptr<Sink> s;
  {
    std::lock_guard lock(mu);
    // The copied pointer keeps the sink alive outside the lock, so a running sink may itself log
    // or be replaced.
    s = sink;
  }
  if (s) (*s)(level, target, message);
}

}  // namespace velto::log
