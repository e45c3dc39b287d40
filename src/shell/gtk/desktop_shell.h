// The desktop shell on GTK 3 and WebKitGTK 4.1: the single-instance application, its
// windows and webviews, the page <-> host bridge, the app and asset schemes, the
// menu accelerators, deep links, the global shortcut and the platform services the
// commands reach through lib::ShellServices.
#pragma once

#include <string>
#include <vector>

namespace velto::shell::gtk {

struct Options {
  bool automation = false;   // --automation: allow WebKitWebDriver to drive the app
  bool native_menu = false;  // --native-menu: a GtkMenuBar from the menu model (development)
  std::vector<std::string> args;  // everything else (deep links among them)
};

// Splits the shell's own flags from the rest of the command line.
Options parse_options(int argc, char** argv);

// Runs the application; returns the process exit code.
int run_desktop(int argc, char** argv);

}  // namespace velto::shell::gtk
