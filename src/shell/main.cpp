// The desktop app: process preparation, then the GTK shell's event loop.
#include "lib/startup.h"
#include "shell/gtk/desktop_shell.h"

int main(int argc, char** argv) {
  velto::lib::prepare_process();
  return velto::shell::gtk::run_desktop(argc, argv);
}
