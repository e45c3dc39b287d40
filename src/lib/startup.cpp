/*
 * Prepares the process's signals and standard descriptors, and runs a function to completion on a
 * thread with a larger stack, ending the process if that fails.
 */
#include "lib/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace velto::lib {

void prepare_process() {
  // Writing to a closed pipe then returns an error instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    // Fails for a closed descriptor; left closed, its number could go to the next file opened,
    // which would then receive stray output.
    if (::fcntl(fd, F_GETFD) == -1) {
      int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
}

namespace {
struct ThreadArg {
  const std::function<void()>* fn;
  bool failed = false;
  std::string what;
};

void* thread_main(void* p) {
  auto* arg = static_cast<ThreadArg*>(p);
  pthread_setname_np(pthread_self(), "velto-context");
  // An exception leaving a thread's start function would terminate the process, so it is carried
  // back in `arg`.
  try {
    (*arg->fn)();
  } catch (const std::exception& e) {
    arg->failed = true;
    arg->what = e.what();
  } catch (...) {
    arg->failed = true;
    arg->what = "unknown error";
  }
  return nullptr;
}
}  // namespace

void run_on_context_thread(const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  // May live on this stack because the join below outlasts the thread's use of it.
  ThreadArg arg{&fn};
  pthread_t t;
  int rc = pthread_create(&t, &attr, thread_main, &arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(101);
  }
  pthread_join(t, nullptr);
  if (arg.failed) {
    std::fprintf(stderr, "the application context panicked during creation: %s\n", arg.what.c_str());
    std::exit(101);
  }
}

}  // namespace velto::lib
