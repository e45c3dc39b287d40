// Process preparation shared by the app and the developer tools.
#pragma once

#include <functional>

namespace velto::lib {

// Ignores SIGPIPE (a write to a child that has gone fails with EPIPE instead of ending
// the process) and opens /dev/null on each of descriptors 0-2 that is closed.
void prepare_process();

// Runs `fn` on a dedicated named thread with an 8 MiB stack and waits for it. A thread
// that cannot be created, or a `fn` that throws, ends the process with exit code 101.
void run_on_context_thread(const std::function<void()>& fn);

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

}  // namespace velto::lib
