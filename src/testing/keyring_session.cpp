/*
 * Runs a chosen test a second time in a child process that has a private D-Bus session bus and an
 * unlocked keyring daemon. Control goes through fixed stages: start the bus, poll until a
 * connection succeeds, start the keyring, poll until it owns the Secret Service name, then launch
 * this same test binary with a filter and a marker variable. Both daemons and the child get the
 * same environment, whose home, data and runtime folders lie in one temporary folder. The daemons
 * are stopped by their destructors, so early returns clean up too.
 */
#include "testing/keyring_session.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/process.h"
#include "testing/temp_home.h"

namespace velto::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Generous bounds for a loaded machine; each wait ends as soon as its condition holds.
constexpr auto kStartBound = std::chrono::seconds(60);
// Limits the whole run of the child test binary, while the bound above applies to each daemon's
// start.
constexpr auto kTestBound = std::chrono::seconds(120);
constexpr auto kPollStep = std::chrono::milliseconds(20);

// A bus of its own: one socket in the session folder, and no service folders, so nothing
// is ever started by D-Bus activation: the only Secret Service is the daemon started here.
std::string bus_config(const std::string& socket) {
  return fmt::format(
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig>\n"
      "  <type>session</type>\n"
      "  <listen>unix:path={}</listen>\n"
      "  <auth>EXTERNAL</auth>\n"
      "  <policy context=\"default\">\n"
      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
      "    <allow eavesdrop=\"true\"/>\n"
      "    <allow own=\"*\"/>\n"
      "  </policy>\n"
      "</busconfig>\n",
      socket);
}

// A daemon started here, its standard error kept in a log file; killed (its whole process
// group) and reaped when this goes away, whatever happened meanwhile.
class Daemon {
 public:
  Daemon(const std::string& log, const std::string& program, const std::vector<std::string>& args,
         const std::map<std::string, std::optional<std::string>>& env, const std::optional<std::string>& input)
      : log_(log) {
    // In the script "sh" is $0 and the log path $1; after the shift, "$@" is the program with its
    // arguments. Because of exec the daemon replaces the shell, so the process watched and killed
    // here is the daemon itself. Passing the paths as arguments spares them any shell quoting.
    process::Spec spec{.program = "/bin/sh",
                       .args = {"-c", "log=$1; shift; exec \"$@\" 2>\"$log\"", "sh", log, program},
                       .env_overrides = env,
                       .keep_stdin_open = input.has_value(),
                       .discard_stdout = true,
                       .discard_stderr = true};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    child_ = process::Child::spawn(spec);
    if (input) {
      child_->write_stdin(*input);
      // Closing the pipe gives the daemon the end of input, so it does not wait for more.
      child_->close_stdin();
    }
  }
  ~Daemon() {
    // The daemons run in the foreground and do not end by themselves, so wait() without the kill
    // before it would block.
    child_->kill();
    child_->wait();
  }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  bool running() { return child_->running(); }
  std::string log() const { return read_file(log_); }

 private:
  std::string log_;
  std::unique_ptr<process::Child> child_;
};

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using Connection = std::unique_ptr<GDBusConnection, GObjectUnref>;

// Gives null when the bus cannot be reached. That is expected while the bus is still starting, so
// the error is freed and not reported. The message-bus flag makes GLib register with the bus,
// which later calls to it rely on.
Connection connect(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return Connection(c);
}

// Asks the bus itself whether the name is taken. An error or a timeout of five seconds counts as
// "not yet", which lets the caller keep polling.
bool name_has_owner(GDBusConnection* bus, const char* name) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
  if (error) {
    g_error_free(error);
    return false;
  }
  // The "b" format writes a gboolean, which is an int, so a C++ bool must not be passed here.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Polls `ready` until it holds, the daemon ends, or the bound passes.
template <class F>
bool wait_until(Daemon& daemon, F&& ready) {
  const auto deadline = Clock::now() + kStartBound;
  while (Clock::now() < deadline) {
    if (ready()) return true;
    // Asks once more after the daemon has ended, since the condition may have come true after the
    // first check. Returning here spares the full wait when a daemon fails at start.
    if (!daemon.running()) return ready();
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

}  // namespace

// True in the child started below, which sets the variable; only its presence counts. A test
// branches on this to run its real body there, and would otherwise start session after session.
bool in_keyring_session() { return std::getenv("VELTO_KEYRING_SESSION_CHILD") != nullptr; }

// The skip and the fatal assertions leave only this function, so statements after the call in the
// test still run. The filter must select exactly one test, because the last check looks for that
// count.
void run_in_keyring_session(const std::string& test_filter) {
  const char* path = std::getenv("PATH");
  const std::string path_value = path ? path : "/usr/bin:/bin";
  const auto bus_program = process::find_in_path("dbus-daemon", path_value);
  const auto keyring_program = process::find_in_path("gnome-keyring-daemon", path_value);
  if (!bus_program || !keyring_program) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";

  // Declared before the daemons and so destroyed after them: their sockets and logs keep a folder
  // until both are gone.
  TempDir home;
  const std::string socket = home / "bus";
  const std::string address = "unix:path=" + socket;
  write_file(home / "bus.conf", bus_config(socket));

  // Points the home, data, config and runtime folders into the temporary folder, so the keyring
  // does not touch the user's own; the bus address leads clients to the private bus.
  std::map<std::string, std::optional<std::string>> env{
      {"HOME", home.path()},
      {"XDG_DATA_HOME", home / ".local/share"},
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_RUNTIME_DIR", home.path()},
      {"DBUS_SESSION_BUS_ADDRESS", address},
  };

  Daemon bus(home / "bus.log", *bus_program, {"--nofork", "--nopidfile", "--config-file=" + (home / "bus.conf")},
             env, std::nullopt);
  Connection connection;
  // Each poll tries a new connection until one succeeds, because the socket does not exist until
  // the bus listens. The connection is kept for the name query below.
  const bool bus_up = wait_until(bus, [&] {
    if (!connection) connection = connect(address);
    return connection != nullptr;
  });
  ASSERT_TRUE(bus_up) << "the session bus did not come up:\n" << bus.log();

  // The keyring reads its password from standard input, then stays in the foreground.
  Daemon keyring(home / "keyring.log", *keyring_program, {"--foreground", "--unlock", "--components=secrets"},
                 env, "pw");
  // A running process is not enough: clients can reach the service only once the daemon owns this
  // name.
  const bool keyring_up = wait_until(keyring, [&] { return name_has_owner(connection.get(), "org.freedesktop.secrets"); });
  ASSERT_TRUE(keyring_up) << "gnome-keyring-daemon did not take the Secret Service name:\n" << keyring.log();

  // Resolves to the full path of the running test binary, however it was started.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  process::Spec spec{.program = self, .args = {"--gtest_filter=" + test_filter}, .env_overrides = env};
  spec.env_overrides["VELTO_KEYRING_SESSION_CHILD"] = "1";
  const auto r = process::run(spec, {.timeout = kTestBound});
  EXPECT_FALSE(r.timed_out) << "the test did not finish within its bound";
  // Includes the child's output, since its own failure messages would otherwise be lost. A test
  // that skips itself in the child exits with success but prints "0 tests" as passed, so the check
  // after this one still fails.
  EXPECT_TRUE(r.success()) << r.out << r.err;
  // The child must really have run the body, not filtered everything out.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

}  // namespace velto::testing
