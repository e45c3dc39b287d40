/*
 * Gives the drivers what they share for running an agent program: prompt text, a widened PATH,
 * private run folders, executable checks and the reading of JSON lines from a child.
 * run_ai_agent_json_stream builds on run_json_lines, which spawns the child, keeps it registered
 * while it runs and hands each parsed line to the driver's adapter. A process-wide registry under
 * one mutex holds the running children. On shutdown stop_agent_runs signals all of them and waits
 * for the registry to empty.
 */
#include "ai_agents/runtime.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/error.h"
#include "lib/shutdown.h"
#include "mcp/node_discovery.h"
#include "core/paths.h"
#include "core/text.h"

namespace velto::ai_agents {
namespace stdfs = std::filesystem;

namespace {

// Looks where the child would get its PATH: first an override that has a value, then the command's
// own environment, then this process. If the command has its own environment without PATH, the
// result is empty and this process's PATH is not consulted.
std::string inherited_path(const process::Spec& command) {
  if (auto it = command.env_overrides.find("PATH"); it != command.env_overrides.end() && it->second)
    return *it->second;
  if (command.env) {
    auto it = command.env->find("PATH");
    return it == command.env->end() ? std::string() : it->second;
  }
  const char* p = std::getenv("PATH");
  return p ? std::string(p) : std::string();
}

// The agent children that are running now, by process id.
struct ChildRegistry {
  // Guards both children and stopping; changed is notified after each removal so that
  // stop_agent_runs can look again.
  std::mutex mu;
  std::condition_variable changed;
  std::set<process::Child*> children;
  bool stopping = false;
};
ChildRegistry& registry() {
  // Built on first use, so it does not depend on the order in which static objects of different
  // files are set up.
  static ChildRegistry r;
  return r;
}

}  // namespace

RegisteredChild::RegisteredChild(process::Child* child) : child_(child) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.children.insert(child_);
  // Catches a child spawned before the stop but registered after its signals went out. The flag is
  // read under the same lock as the insert, so a child is either in the set when stop_agent_runs
  // walks it or killed here. The negative pid addresses a process group, which relies on the child
  // leading its own group.
  if (r.stopping) ::kill(-child_->pid(), SIGKILL);
}

RegisteredChild::~RegisteredChild() {
  auto& r = registry();
  {
    std::lock_guard lock(r.mu);
    r.children.erase(child_);
  }
  r.changed.notify_all();
}

// A system prompt of nothing but white space counts as absent, and the message is then passed on
// unchanged.
std::string build_prompt(std::string_view message, const std::optional<std::string>& system_prompt) {
  if (system_prompt) {
    auto trimmed = text::trim(*system_prompt);
    if (!trimmed.empty()) return fmt::format("System instructions:\n{}\n\nUser request:\n{}", trimmed, message);
  }
  return std::string(message);
}

LineOutcome parse_json_line(std::string_view line) {
  LineOutcome out;
  // Checked before parsing because the outcomes differ: bad UTF-8 is a ReadError, which ends the
  // reading of the stream, while text that is not JSON is only skipped.
  if (!text::is_valid_utf8(line)) {
    out.kind = LineOutcome::Kind::ReadError;
    out.error = "Read error: stream did not contain valid UTF-8";
    return out;
  }
  auto trimmed = text::trim(line);
  if (trimmed.empty()) return out;
  try {
    out.value = json::parse(trimmed);
    out.kind = LineOutcome::Kind::Value;
  } catch (const std::exception&) {
    out.kind = LineOutcome::Kind::Skip;
  }
  return out;
}

// Widens the child's PATH so that helper programs, such as an interpreter installed beside the
// CLI, can be found even if this process started with a short PATH. Inherited entries keep their
// order and come first, so the additions never shadow them.
void configure_agent_command_environment(process::Spec& command, const std::string& program) {
  std::vector<std::string> entries;
  for (auto& e : text::split(inherited_path(command), ':'))
    if (!e.empty()) entries.push_back(e);
  std::vector<std::vector<std::string>> seen;
  for (auto& e : entries) seen.push_back(paths::components(e));

  std::vector<std::string> candidates;
  // A bare program name such as "pi" has no parent folder and adds nothing.
  auto parent = stdfs::path(program).parent_path().string();
  if (!parent.empty()) candidates.push_back(parent);
  if (auto home = paths::home_dir()) {
    for (const char* rel : {".local/bin", ".local/share/mise/shims", ".asdf/shims", ".npm-global/bin", ".npm/bin",
                            ".bun/bin", ".linuxbrew/bin", "AppData/Roaming/npm", "AppData/Local/pnpm", "scoop/shims"})
      candidates.push_back(paths::join(*home, rel));
  }
  for (const char* abs : {"/opt/homebrew/bin", "/usr/local/bin", "/home/linuxbrew/.linuxbrew/bin"})
    candidates.emplace_back(abs);

  for (auto& c : candidates) {
    if (c.empty()) continue;
    // Paths are compared by their components rather than as text, and each addition joins seen, so
    // the candidates cannot repeat one another either.
    auto comp = paths::components(c);
    bool dup = false;
    for (auto& s : seen)
      if (s == comp) dup = true;
    if (dup) continue;
    entries.push_back(c);
    seen.push_back(std::move(comp));
  }
  std::string joined;
  for (auto& e : entries) {
    if (e.find(':') != std::string::npos) return;  // cannot be one PATH value: keep the inherited one
    if (!joined.empty()) joined += ':';
    joined += e;
  }
  command.env_overrides["PATH"] = joined;
}

// A program that cannot be started or that exits with a failure gives nullopt. A successful run
// that prints nothing gives an empty string instead.
std::optional<std::string> version_for_binary(const std::string& program) {
  process::Spec spec{.program = program, .args = {"--version"}};
  configure_agent_command_environment(spec, program);
  try {
    auto r = process::run(spec);
    if (!r.success()) return std::nullopt;
    return text::trim(text::utf8_lossy(r.out));
  } catch (const process::SpawnError&) {
    return std::nullopt;
  }
}

// A file that exists but cannot be executed does not end the search: a later usable candidate
// still wins. Only when there is none does the first such file become the error, which tells the
// user more than "not found".
std::optional<std::string> find_executable_binary_candidate(const std::vector<std::string>& candidates,
                                                            std::string_view label) {
  std::optional<std::string> remembered;
  for (const auto& c : candidates) {
    struct stat st {};
    // stat follows symbolic links, so a link is judged by its target and a dangling one is
    // skipped.
    if (::stat(c.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) return c;
    if (!remembered) remembered = c;
  }
  if (remembered)
    throw CommandError(fmt::format(
        "{} binary found at {} but it is not executable. Fix the file permissions or reinstall the CLI.", label,
        *remembered));
  return std::nullopt;
}

// Both lookups turn a failed result into CommandError, so callers get a path or an exception.
McpLocator& mcp_locator() {
  static McpLocator locator{
      [] {
        auto found = mcp::mcp_server_dir();
        if (!found.ok()) throw CommandError(found.error);
        return *found.path;
      },
      [] {
        auto found = mcp::find_node();
        if (!found.ok()) throw CommandError(found.error);
        return *found.path;
      }};
  return locator;
}

std::string mcp_server_path_string() {
  auto dir = mcp_locator().server_dir();
  auto path = (stdfs::path(dir) / "index.js").string();
  // The path is placed in JSON configuration, which has to be valid UTF-8.
  if (!text::is_valid_utf8(path)) throw CommandError("Invalid MCP server path");
  return path;
}

std::string find_node_path() { return mcp_locator().node(); }

PrivateRunDir::PrivateRunDir(std::string_view prefix, std::string_view failure) {
  std::error_code ec;
  auto tmp = stdfs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  // mkdtemp replaces the six X characters in place, so the template has to be a writable string;
  // afterwards it holds the real path.
  std::string tmpl = (tmp / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp creates the folder exclusively, with mode 0700, under a name nobody chose before.
  if (!::mkdtemp(tmpl.data()))
    throw CommandError(fmt::format("{}: {} (os error {})", failure, std::strerror(errno), errno));
  path_ = tmpl;
}

PrivateRunDir::~PrivateRunDir() {
  // The error_code form does not report file system failures by throwing, which matters in a
  // destructor that may run during another exception.
  std::error_code ec;
  stdfs::remove_all(path_, ec);
}

void require_private_folder(const std::string& folder, std::string_view failure) {
  // Tries to create first and inspects only on failure, so no gap opens between a check and the
  // creation.
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  // Saved at once, since later library calls may overwrite errno.
  int e = errno;
  if (e != EEXIST) throw CommandError(fmt::format("{}: {} (os error {})", failure, std::strerror(e), e));
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a folder is refused. The mode must give
  // nothing to group or others: 0700 passes, while 0750 leaves 050 under the mask and is refused.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    throw CommandError(fmt::format("{}: {} is not a private folder of this user", failure, folder));
}

std::string exit_status_text(const process::Result& status) {
  if (status.signal != 0) {
    // Signal 15 reads "signal: 15 (SIGTERM)"; a number without a known abbreviation is printed
    // alone.
    const char* abbrev = ::sigabbrev_np(status.signal);
    return abbrev ? fmt::format("signal: {} (SIG{})", status.signal, abbrev)
                  : fmt::format("signal: {}", status.signal);
  }
  return fmt::format("exit status: {}", status.exit_code);
}

// Keeps at most the first three lines, without a final newline. The carriage return is dropped
// only in front of a newline, so "a\r\nb" becomes "a\nb".
std::string stderr_excerpt(std::string_view err) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < err.size() && lines.size() < 3) {
    auto nl = err.find('\n', i);
    std::string_view line = nl == std::string_view::npos ? err.substr(i) : err.substr(i, nl - i);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    i = nl + 1;
  }
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) out += '\n';
    out += lines[k];
  }
  return out;
}

bool has_visible_text(std::string_view t) { return !text::trim(t).empty(); }

// Blocks until the child has ended, calling back for each line as it arrives. A child that cannot
// be started throws CommandError; a failed exit does not throw and is left to the caller in the
// returned status.
ChildRun run_json_lines(const process::Spec& command, std::string_view label,
                        const std::function<void(const Json&)>& on_value,
                        const std::function<void(std::string)>& on_read_error) {
  std::unique_ptr<process::Child> child;
  try {
    child = process::Child::spawn(command);
  } catch (const process::SpawnError& e) {
    if (e.code == std::errc::no_such_file_or_directory)
      throw CommandError(fmt::format(
          "Failed to start {}: the CLI or one of its runtime dependencies was not found. If it was installed with "
          "Homebrew, make sure /opt/homebrew/bin or /usr/local/bin contains the CLI and Node.js, then restart Velto. "
          "Details: {}",
          label, e.what()));
    throw CommandError(fmt::format("Failed to spawn {}: {}", label, e.what()));
  }
  // Declared after child and therefore destroyed before it, so the registry never holds a pointer
  // to a deleted Child.
  RegisteredChild registered(child.get());
  bool reading = true;
  process::Streams streams;
  streams.keep_stdout = false;
  streams.stderr_cap = kAgentStderrCap;
  streams.on_stdout_line = [&](std::string_view line) {
    if (!reading) return;  // the rest is drained unread so the child never stalls
    auto outcome = parse_json_line(line);
    switch (outcome.kind) {
      case LineOutcome::Kind::Skip: return;
      case LineOutcome::Kind::ReadError:
        reading = false;
        on_read_error(std::move(outcome.error));
        return;
      case LineOutcome::Kind::Value: on_value(outcome.value); return;
    }
  };
  auto result = child->communicate(streams);
  ChildRun run;
  // Callers get valid UTF-8 either way, which they need in order to put the text into an event.
  run.stderr_text = text::is_valid_utf8(result.err) ? std::move(result.err) : text::utf8_lossy(result.err);
  run.status = result;
  // The text now lives in stderr_text, so the status carries no second copy.
  run.status.err.clear();
  return run;
}

// Returns the last session id seen, or an empty string if no line had one. After a successful
// spawn the run closes with Done, even after errors; a failed spawn throws before any event is
// sent.
std::string run_ai_agent_json_stream(const process::Spec& command, std::string_view label,
                                     const DriverAdapter& adapter, AgentRunContext& context) {
  std::string session;
  auto run = run_json_lines(
      command, label,
      [&](const Json& value) {
        if (adapter.session_id)
          if (auto sid = adapter.session_id(value)) session = *sid;
        // Runs after the id has been taken, so a line can both name the session and produce
        // events.
        adapter.dispatch(value, context);
      },
      [&](std::string error) { context.send(StreamEvent::error(std::move(error))); });
  if (!run.status.success())
    context.send(StreamEvent::error(adapter.format_error(run.stderr_text, exit_status_text(run.status))));
  context.send(StreamEvent::done());
  return session;
}

// Asks with SIGTERM first and uses SIGKILL only on what remains after the grace time. The second
// wait uses the same limit, so a grace of 2 seconds can take about 4 in all.
void stop_agent_runs(std::chrono::milliseconds grace) {
  auto& r = registry();
  std::unique_lock lock(r.mu);
  // Stays set after the return, so a child registered later is killed at once until
  // allow_agent_runs_again clears it.
  r.stopping = true;
  for (auto* c : r.children) ::kill(-c->pid(), SIGTERM);
  // The wait releases the mutex, which the destructors of RegisteredChild need in order to leave
  // the set.
  if (!r.changed.wait_for(lock, grace, [&] { return r.children.empty(); })) {
    for (auto* c : r.children) ::kill(-c->pid(), SIGKILL);
    r.changed.wait_for(lock, grace, [&] { return r.children.empty(); });
  }
}

void allow_agent_runs_again() {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.stopping = false;
}

std::size_t running_agent_children() {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  return r.children.size();
}

}  // namespace velto::ai_agents

namespace velto::ai_agents {
namespace {
// Quitting the application stops the agents it started.
const lib::ShutdownStep stop_agents("stop agent runs", [] { stop_agent_runs(); });
}  // namespace
}  // namespace velto::ai_agents
