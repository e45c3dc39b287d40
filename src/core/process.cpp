/*
 * Starts a child program with its standard streams on pipes or /dev/null, feeds and drains them
 * together, and turns the exit into a Result. Child::spawn prepares environment, arguments and
 * pipes, then starts the program through posix_spawn or, when a parent-death signal is asked for,
 * through a hand-written fork. communicate runs one poll loop over the pipes and then lets wait
 * collect the exit status. A descriptor of -1 means closed, which is what ends that loop, and
 * reaped_ marks that the pid must no longer be signalled or waited for.
 */
#include "core/process.h"

#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/text.h"

extern char** environ;

namespace velto::process {
namespace {

std::error_code errno_code(int e) { return {e, std::generic_category()}; }

std::map<std::string, std::string> current_env() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    // Splits at the first '=' so values may contain more: "A=b=c" gives key "A" and value "b=c".
    auto eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    // emplace keeps the first entry when a name occurs twice.
    env.emplace(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
  }
  return env;
}

bool is_executable(const std::string& p) {
  struct stat st{};
  // The regular-file test matters because directories usually pass X_OK too, where it means
  // permission to search them.
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Splits accumulated bytes into complete lines.
void emit_lines(std::string& buf, const LineFn& fn, bool final) {
  // With "a\nbc" in the buffer, fn gets "a" and "bc" stays for the next call. A final call then
  // hands over "bc" as well; after "a\n" nothing is left, so no empty extra line appears.
  std::size_t start = 0;
  for (;;) {
    auto nl = buf.find('\n', start);
    if (nl == std::string::npos) break;
    if (fn) fn(std::string_view(buf).substr(start, nl - start));
    start = nl + 1;
  }
  // Erased once after the loop, so a chunk with many lines does not shift the buffer for each of
  // them.
  buf.erase(0, start);
  if (final && !buf.empty()) {
    if (fn) fn(buf);
    buf.clear();
  }
}

// Keeps the start and the end of a stream that may be far longer than memory allows.
class CappedText {
 public:
  // An odd cap gives its spare byte to the tail: 5 becomes 2 for the head and 3 for the tail.
  explicit CappedText(std::size_t cap) : head_cap_(cap / 2), tail_cap_(cap - cap / 2) {}
  void append(std::string_view bytes) {
    // The head fills first and never changes once full; whatever does not fit goes on to the tail.
    if (head_.size() < head_cap_) {
      auto n = std::min(bytes.size(), head_cap_ - head_.size());
      head_.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
    if (bytes.empty()) return;
    tail_.append(bytes);
    // Letting the tail grow to about twice its cap means each trim removes more than tail_cap_
    // bytes, so the cost of moving the rest is spread out. With a cap of 4096 the tail is cut back
    // to 2048 once it exceeds 4097.
    if (tail_.size() > 2 * tail_cap_ + 1) {  // trim now and then, not on every read
      auto cut = tail_.size() - tail_cap_;
      dropped_ += cut;
      tail_.erase(0, cut);
    }
  }
  std::string take() {
    // Between trims the tail may be over its cap, so a last cut is needed before joining. With
    // nothing dropped, head and tail are adjacent pieces of the stream and join without a marker.
    if (tail_.size() > tail_cap_) {
      auto cut = tail_.size() - tail_cap_;
      dropped_ += cut;
      tail_.erase(0, cut);
    }
    if (dropped_ == 0) return head_ + tail_;
    return fmt::format("{}\n[... {} bytes of standard error dropped ...]\n{}", head_, dropped_, tail_);
  }

 private:
  std::size_t head_cap_, tail_cap_;
  std::string head_, tail_;
  std::size_t dropped_ = 0;
};

// posix_spawn cannot ask for a parent-death signal, so such children are forked by
// hand. Between fork and exec only async-signal-safe calls are made; an exec failure
// travels back through a close-on-exec pipe. Returns 0 or the errno, like posix_spawn.
int spawn_with_parent_death_signal(pid_t* pid_out, const std::string& program, const Spec& spec,
                                   bool want_in, int in_read, int out_write, int err_write,
                                   std::vector<char*>& argv, std::vector<char*>& envp) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  // Taken before the fork so the child can compare it with getppid.
  const pid_t parent = ::getpid();
  const int sig = spec.parent_death_signal;
  const char* cwd = spec.cwd ? spec.cwd->c_str() : nullptr;
  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return e;
  }
  if (pid == 0) {
    // Sends the errno to the parent, which is blocked reading the pipe, and leaves through _exit
    // so that the parent's exit handlers and stdio buffers, copied by fork, are not run or flushed
    // twice.
    auto die = [&](int e) {
      ssize_t ignored = ::write(report[1], &e, sizeof e);
      (void)ignored;
      ::_exit(127);
    };
    if (::prctl(PR_SET_PDEATHSIG, sig) != 0) die(errno);
    // A parent that died before prctl took effect would send no signal, so the child checks for a
    // new parent pid itself. It reports nothing, as nobody is left to read it.
    if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    ::setpgid(0, 0);
    // A blocked-signal mask survives exec, so it is emptied here, as the posix_spawn route does
    // with its attributes.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal also stays ignored across exec, hence the explicit reset of SIGPIPE.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    auto null_fd = [&](int target, int flags) {
      int fd = ::open("/dev/null", flags);
      if (fd < 0) die(errno);
      // When the target descriptor was free, open may return that very number; closing it then
      // would undo the redirection.
      if (fd != target) {
        if (::dup2(fd, target) < 0) die(errno);
        ::close(fd);
      }
    };
    if (want_in) {
      if (::dup2(in_read, 0) < 0) die(errno);
    } else {
      null_fd(0, O_RDONLY);
    }
    if (spec.discard_stdout) null_fd(1, O_WRONLY);
    else if (::dup2(out_write, 1) < 0) die(errno);
    if (spec.discard_stderr) null_fd(2, O_WRONLY);
    else if (::dup2(err_write, 2) < 0) die(errno);
    // Done before execve, so a relative program path containing a slash is resolved from the new
    // folder.
    if (cwd && ::chdir(cwd) != 0) die(errno);
    ::execve(program.c_str(), argv.data(), envp.data());
    die(errno);
  }
  ::close(report[1]);
  int child_errno = 0;
  ssize_t n;
  // The read returns 0 once exec succeeds, because close-on-exec shuts the child's write end. The
  // parent must have closed its own write end first, or that end of file would never come.
  do {
    n = ::read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    // The failed child is collected here, since the caller gets no pid to wait for and it would
    // stay a zombie.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return child_errno;
  }
  *pid_out = pid;
  return 0;
}

}  // namespace

// A name with a slash is tested as it stands and skips the search; otherwise the first executable
// match in PATH order wins.
std::optional<std::string> find_in_path(std::string_view name, std::string_view path_value) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string p(name);
    return is_executable(p) ? std::optional(p) : std::nullopt;
  }
  for (const auto& dir : text::split(path_value, ':')) {
    // An empty entry, as in "/bin::/usr/bin", is skipped rather than taken as the current folder.
    if (dir.empty()) continue;
    std::string cand = dir + "/" + std::string(name);
    if (is_executable(cand)) return cand;
  }
  return std::nullopt;
}

std::unique_ptr<Child> Child::spawn(const Spec& spec) {
  auto env = spec.env ? *spec.env : current_env();
  // Overrides come before the program lookup, so a changed or removed PATH already decides which
  // program is found.
  for (const auto& [k, v] : spec.env_overrides) {
    if (v)
      env[k] = *v;
    else
      env.erase(k);
  }
  std::string program = spec.program;
  if (program.find('/') == std::string::npos) {
    auto it = env.find("PATH");
    auto found = find_in_path(program, it != env.end() ? it->second : "/usr/bin:/bin");
    if (!found)
      throw SpawnError(fmt::format("No such file or directory (os error {})", ENOENT),
                       errno_code(ENOENT));
    program = *found;
  }

  // argv[0] stays the name the caller gave, even when the lookup turned it into a full path.
  std::vector<std::string> argv_s{spec.program};
  argv_s.insert(argv_s.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of argv_s, which must not grow or change until the spawn
  // call has returned. The same holds for env_s below.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Unused ends stay -1, which lets close_all run after a failure at any point.
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  bool want_in = spec.stdin_data.has_value() || spec.keep_stdin_open;
  auto close_all = [&] {
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      if (fd >= 0) ::close(fd);
  };
  // Close-on-exec keeps these ends out of other children, where a stray write end would hold back
  // end of file. The dup2 copies on 0, 1 and 2 do not carry the flag.
  if ((want_in && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (!spec.discard_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
      (!spec.discard_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    // Saved before close_all, because close may overwrite errno.
    int e = errno;
    close_all();
    throw SpawnError(std::strerror(e), errno_code(e));
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (want_in)
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  else
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (spec.discard_stdout)
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  if (spec.discard_stderr)
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  if (spec.cwd) posix_spawn_file_actions_addchdir_np(&fa, spec.cwd->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The app ignores SIGPIPE; its children must get the default back, or pipelines
  // they run would never stop on a closed reader.
  sigset_t def;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &def);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // Group 0 makes the child leader of a new group whose id is its pid; kill relies on this when it
  // signals -pid_.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETPGROUP);

  pid_t pid = -1;
  // Both routes return the error number instead of setting errno, so one check serves them.
  int rc = spec.parent_death_signal != 0
               ? spawn_with_parent_death_signal(&pid, program, spec, want_in, in_pipe[0],
                                                out_pipe[1], err_pipe[1], argv, envp)
               : ::posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    close_all();
    throw SpawnError(fmt::format("{} (os error {})", std::strerror(rc), rc), errno_code(rc));
  }
  auto child = std::unique_ptr<Child>(new Child());
  child->pid_ = pid;
  // The child's ends are closed here. A write end kept open would stop the reads from reaching end
  // of file, and a kept stdin reader would hide that the child has gone.
  if (want_in) {
    ::close(in_pipe[0]);
    child->in_ = in_pipe[1];
  }
  if (!spec.discard_stdout) {
    ::close(out_pipe[1]);
    child->out_ = out_pipe[0];
  }
  if (!spec.discard_stderr) {
    ::close(err_pipe[1]);
    child->err_ = err_pipe[0];
  }
  if (spec.stdin_data) {
    // Only stored: communicate writes it while also reading, so a large input cannot block against
    // a child that is itself waiting for its output to be read.
    child->pending_in_ = *spec.stdin_data;
    child->close_in_after_pending_ = !spec.keep_stdin_open;
  }
  return child;
}

Child::~Child() {
  for (int fd : {in_, out_, err_})
    if (fd >= 0) ::close(fd);
}

std::optional<std::error_code> Child::write_stdin(std::string_view bytes) {
  // After close_stdin the caller gets the same error as for a reader that has gone.
  if (in_ < 0) return std::make_error_code(std::errc::broken_pipe);
  while (!bytes.empty()) {
    ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // EPIPE arrives here as a plain error only while this process ignores SIGPIPE.
      return errno_code(errno);
    }
    if (n == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

void Child::close_stdin() {
  if (in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
}

// "exit 3" gives exit_code 3 and signal 0; a SIGKILL gives -1 and 9.
void Child::reap(int status) {
  reaped_ = true;
  if (WIFEXITED(status)) {
    reaped_result_.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    reaped_result_.exit_code = -1;
    reaped_result_.signal = WTERMSIG(status);
  }
}

// Can be called again: once reaped, the stored result is returned without another waitpid.
Result Child::wait() {
  while (!reaped_) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, 0);
    if (r == pid_) {
      reap(status);
    } else if (r < 0 && errno != EINTR) {
      // The result keeps its defaults, exit_code -1 and signal 0, so success() is false.
      reaped_ = true;  // already reaped elsewhere; nothing more to learn
    }
  }
  return reaped_result_;
}

bool Child::running() {
  if (reaped_) return false;
  int status = 0;
  // WNOHANG returns 0 while the child runs. If it has ended, this call reaps it and keeps the
  // status for a later wait.
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    reap(status);
    return false;
  }
  return r == 0;
}

void Child::kill() {
  // A reaped pid may already belong to an unrelated process, so it must not be signalled.
  if (reaped_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

Result Child::communicate(const Streams& streams) {
  using clock = std::chrono::steady_clock;
  // A fixed end point, so the limit covers the whole loop and does not restart with each poll.
  auto deadline = streams.timeout ? std::optional(clock::now() + *streams.timeout) : std::nullopt;
  Result result;
  std::string out_buf, err_buf;
  std::size_t in_off = 0;
  if (in_ >= 0 && (pending_in_.size() > 0 || close_in_after_pending_))
    ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
  // Empty stdin_data leaves nothing to write, so the pipe is closed at once and the child sees end
  // of file.
  if (in_ >= 0 && pending_in_.empty() && close_in_after_pending_) close_stdin();
  bool timed_out = false;
  std::optional<CappedText> err_capped;
  if (streams.stderr_cap) err_capped.emplace(*streams.stderr_cap);
  char buf[65536];
  // Input still pending keeps the loop going after both outputs closed, until it is
  // written or the write fails: a child that ends without reading it is reported.
  while (out_ >= 0 || err_ >= 0 || (in_ >= 0 && in_off < pending_in_.size())) {
    pollfd fds[3];
    int n = 0;
    // Closed streams are left out of fds, so positions shift; -1 marks a stream not polled in this
    // round.
    int out_idx = -1, err_idx = -1, in_idx = -1;
    if (out_ >= 0) { fds[n] = {out_, POLLIN, 0}; out_idx = n++; }
    if (err_ >= 0) { fds[n] = {err_, POLLIN, 0}; err_idx = n++; }
    if (in_ >= 0 && in_off < pending_in_.size()) { fds[n] = {in_, POLLOUT, 0}; in_idx = n++; }
    int wait_ms = -1;
    if (deadline) {
      // Rounds down to whole milliseconds: with 0.4 ms left the count is 0 and the child is
      // killed.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now());
      if (left.count() <= 0) {
        timed_out = true;
        kill();
        break;
      }
      wait_ms = static_cast<int>(left.count());
    }
    int pr = ::poll(fds, static_cast<nfds_t>(n), wait_ms);
    if (pr < 0) {
      if (errno == EINTR) continue;
      // Without poll the two pipes cannot be drained side by side, and a child blocked
      // on a full pipe would never end for the wait below: it is ended instead.
      kill();
      break;
    }
    // Back to the top, where the deadline check decides about the timeout.
    if (pr == 0) continue;
    if (in_idx >= 0 && (fds[in_idx].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = ::write(in_, pending_in_.data() + in_off, pending_in_.size() - in_off);
      if (w > 0) in_off += static_cast<std::size_t>(w);
      // A full pipe gives EAGAIN, since stdin was made non-blocking, and is retried after the next
      // poll. Other errors are recorded, and the rest counts as done so the loop can end.
      if (w < 0 && errno != EAGAIN && errno != EINTR) {  // reader gone
        result.stdin_error = errno_code(errno);
        in_off = pending_in_.size();
      }
      if (in_off >= pending_in_.size()) {
        pending_in_.clear();
        in_off = 0;
        if (close_in_after_pending_) close_stdin();
      }
    }
    // Reads at most one buffer per round, so neither stream starves the other. POLLHUP also leads
    // to a read, because data may remain in the pipe after the writer closed.
    auto drain = [&](int idx, int& fd, std::string& acc, std::string& whole, const LineFn& fn,
                     bool keep, CappedText* capped) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r > 0) {
        if (capped)
          capped->append(std::string_view(buf, static_cast<std::size_t>(r)));
        else if (keep)
          whole.append(buf, static_cast<std::size_t>(r));
        if (fn) {
          acc.append(buf, static_cast<std::size_t>(r));
          emit_lines(acc, fn, false);
        }
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(fd);
        // fd refers to the member itself, so this takes the stream out of the loop condition.
        fd = -1;
        if (fn) emit_lines(acc, fn, true);
      }
    };
    drain(out_idx, out_, out_buf, result.out, streams.on_stdout_line, streams.keep_stdout, nullptr);
    drain(err_idx, err_, err_buf, result.err, streams.on_stderr_line, true,
          err_capped ? &*err_capped : nullptr);
  }
  if (err_capped) result.err = err_capped->take();
  // Closed before waiting, so a child still reading its input gets end of file and can finish.
  close_stdin();
  auto w = wait();
  result.exit_code = w.exit_code;
  result.signal = w.signal;
  result.timed_out = timed_out;
  return result;
}

Result run(const Spec& spec, const Streams& streams) {
  auto child = Child::spawn(spec);
  return child->communicate(streams);
}

std::optional<Result> try_run(const Spec& spec, const Streams& streams) {
  try {
    // A program that starts but fails still yields a Result; exceptions other than SpawnError pass
    // through.
    return run(spec, streams);
  } catch (const SpawnError&) {
    return std::nullopt;
  }
}

std::vector<std::string> login_shells() {
  std::vector<std::string> shells;
  // No duplicates are removed: with SHELL set to /bin/bash that path appears twice.
  if (const char* s = std::getenv("SHELL"); s && *s) shells.emplace_back(s);
  shells.emplace_back("/bin/zsh");
  shells.emplace_back("/bin/bash");
  return shells;
}

}  // namespace velto::process
