// Runs a test body against a real Secret Service: the calling test re-runs its own test
// program inside `dbus-run-session` with a gnome-keyring daemon unlocked in a temporary
// HOME, so the user's own keyring is never touched.
#pragma once

#include <string>

namespace velto::testing {

// True inside the child started by `run_in_keyring_session`.
bool in_keyring_session();
// From the parent: runs the current test program with --gtest_filter=`test_filter`
// inside a private session bus and keyring, and reports a failure (with the child's
// output) when the child fails. Skips the test when dbus-run-session or
// gnome-keyring-daemon is not installed.
void run_in_keyring_session(const std::string& test_filter);

}  // namespace velto::testing
