// Runs a test body against a real Secret Service: the calling test re-runs its own test
// program against a session bus and an unlocked gnome-keyring daemon that it starts
// itself in a temporary HOME, so the user's own keyring is never touched. The bus
// activates nothing; each start is a bounded wait on a condition (the socket answers, the
// Secret Service name is owned), and both daemons are killed and reaped on every path.
#pragma once

#include <string>

namespace velto::testing {

// True inside the child started by `run_in_keyring_session`.
bool in_keyring_session();
// From the parent: runs the current test program with --gtest_filter=`test_filter`
// inside a private session bus and keyring, and reports a failure (with the child's or
// the daemons' output) when something fails. Skips the test when dbus-daemon or
// gnome-keyring-daemon is not installed.
void run_in_keyring_session(const std::string& test_filter);

}  // namespace velto::testing
