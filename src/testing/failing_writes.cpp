#include "testing/failing_writes.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto::testing {

int run_with_file_size_limit(std::size_t limit, const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // Without this the kernel ends the child at the first write past the limit.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace velto::testing
