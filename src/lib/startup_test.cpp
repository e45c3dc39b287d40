/*
 * Each test runs its body in a forked child and turns the way that child ended into one number,
 * because the code under test changes descriptors and signal handling or ends the process. A body
 * that reaches its end gives 0, while exit codes 1 to 4 tell which check inside the child failed.
 */
#include "lib/startup.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace velto::lib {
namespace {

int in_child(void (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives 128 plus the signal number, so death by SIGPIPE (13) would
  // show as 141.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Startup, ClosedStandardDescriptorsAreReopenedOnDevNull) {
  EXPECT_EQ(in_child([] {
              ::close(0);
              ::close(2);
              prepare_process();
              int fd = ::open("/dev/null", O_RDONLY);
              // open returns the lowest free descriptor, so a result of 0 to 2 means a standard
              // slot was still empty.
              if (fd <= 2) _exit(1);
              if (::fcntl(0, F_GETFD) == -1 || ::fcntl(2, F_GETFD) == -1) _exit(2);
            }),
            0);
}

TEST(Startup, SigpipeIsIgnored) {
  EXPECT_EQ(in_child([] {
              prepare_process();
              int p[2];
              if (::pipe(p) != 0) _exit(3);
              ::close(p[0]);
              if (::write(p[1], "x", 1) != -1 || errno != EPIPE) _exit(4);
            }),
            0);
}

TEST(Startup, ContextThreadHasLargeStackAndFailureExits101) {
  EXPECT_EQ(in_child([] {
              run_on_context_thread([] {
                // Uses most of 8 MiB: a default 8 MiB main stack would also pass, but a
                // pool thread's smaller stack would not.
                volatile char big[7 * 1024 * 1024];
                big[0] = 1;
                big[sizeof big - 1] = 1;
              });
            }),
            0);
  EXPECT_EQ(in_child([] { run_on_context_thread([] { throw std::runtime_error("bad"); }); }), 101);
}

}  // namespace
}  // namespace velto::lib
