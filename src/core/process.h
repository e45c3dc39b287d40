// The one child-process runner: explicit program, argv, working folder, environment and
// standard input; stdout read line by line while stderr is drained at the same time;
// optional time limit; kill. git, node and the agent programs all go through it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace velto::process {

using LineFn = std::function<void(std::string_view line)>;

struct Spec {
  std::string program;            // a path, or a name looked up in the child's PATH
  std::vector<std::string> args;  // arguments after the program name
  std::optional<std::string> cwd;
  // Full environment of the child; nothing inherits this process's environment.
  std::optional<std::map<std::string, std::string>> env;
  // Applied on top of the environment: a value sets, nothing removes.
  std::map<std::string, std::optional<std::string>> env_overrides;
  // Bytes written to the child's standard input, which is then closed; nothing gives
  // /dev/null. With `keep_stdin_open` the pipe stays open for `Child::write_stdin`.
  std::optional<std::string> stdin_data;
  bool keep_stdin_open = false;
  bool discard_stdout = false;
  bool discard_stderr = false;  // standard error to /dev/null instead of a pipe
  // When not 0, the child gets this signal as soon as the thread that started it ends
  // (so start it from a thread that lives as long as the process): a child that must
  // not outlive the application.
  int parent_death_signal = 0;
};

// The program could not be started (not found, not executable, ...).
struct SpawnError : std::runtime_error {
  SpawnError(std::string what, std::error_code ec) : std::runtime_error(std::move(what)), code(ec) {}
  std::error_code code;
};

struct Result {
  int exit_code = -1;   // -1 when ended by a signal
  int signal = 0;       // the signal that ended it, else 0
  bool timed_out = false;
  std::string out;      // whole stdout (also when read line by line)
  std::string err;      // whole stderr
  // Why the bytes of `Spec::stdin_data` did not all reach the child (it ended or closed
  // its input first, ...); nothing when they did.
  std::optional<std::error_code> stdin_error;
  bool success() const { return exit_code == 0 && signal == 0 && !timed_out; }
};

struct Streams {
  LineFn on_stdout_line;  // each line without its final "\n"
  LineFn on_stderr_line;
  std::optional<std::chrono::milliseconds> timeout;  // kill the child when exceeded
  // False: `Result::out` stays empty (lines are still delivered), for long-running
  // children whose output is consumed as it arrives.
  bool keep_stdout = true;
  // When set, `Result::err` keeps at most about this many bytes: the first half and the
  // last half of standard error, joined by a "[... N bytes of standard error dropped ...]"
  // line, so a child writing without end cannot exhaust memory. Unset keeps it all.
  std::optional<std::size_t> stderr_cap;
};

// A started child. Destroying a running child neither kills nor waits for it unless
// asked; `run` always reaps.
class Child {
 public:
  static std::unique_ptr<Child> spawn(const Spec& spec);  // throws SpawnError
  ~Child();

  pid_t pid() const { return pid_; }
  // Writes to the child's standard input; a reader that has gone gives a broken-pipe
  // error instead of ending this process.
  std::optional<std::error_code> write_stdin(std::string_view bytes);
  void close_stdin();
  // Reads stdout and stderr until both close (writing pending stdin meanwhile), then
  // waits for the exit. Returns the collected result.
  Result communicate(const Streams& streams = {});
  // Sends SIGKILL to the child's process group.
  void kill();
  // Waits for the exit (no output reading); returns the result without output.
  Result wait();
  // True while the child has not been reaped and has not exited.
  bool running();

 private:
  Child() = default;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string pending_in_;
  bool close_in_after_pending_ = false;
  bool reaped_ = false;
  Result reaped_result_;
  void reap(int status);
};

// Spawns, feeds stdin, reads both streams, waits. Throws SpawnError when it cannot start.
Result run(const Spec& spec, const Streams& streams = {});

// Runs with `streams` (typically a time limit); nothing when the program cannot be started.
std::optional<Result> try_run(const Spec& spec, const Streams& streams = {});

// The shells asked for the user's login environment, in order: $SHELL (when set and not
// empty), then /bin/zsh, then /bin/bash. Callers skip those that do not exist.
std::vector<std::string> login_shells();

// Looks a program name up in a PATH value; nothing when absent or not executable.
std::optional<std::string> find_in_path(std::string_view name, std::string_view path_value);

}  // namespace velto::process
