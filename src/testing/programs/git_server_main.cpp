// velto-git-server: the loopback HTTPS git server alone, for flows that need a remote.
//   velto-git-server CA_FILE NAME...
// Creates an empty bare repository "NAME.git" for each NAME (pushes allowed), writes the
// server's certificate to CA_FILE (for GIT_SSL_CAINFO), prints one line per repository,
// "NAME URL BARE_PATH", then "ready", and serves until its standard input closes or it is
// stopped.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "testing/git_http_server.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: velto-git-server CA_FILE NAME...\n";
    return 2;
  }
  // SIGTERM, SIGINT and a closed input all end the wait at the bottom: the server stops and
  // its temporary folder is removed. The mask is set before any thread starts.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  velto::testing::GitHttpServer server;
  std::error_code ec;
  std::filesystem::copy_file(server.ca_file(), argv[1], std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::cerr << "cannot write " << argv[1] << ": " << ec.message() << "\n";
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    std::string name = argv[i];
    std::string bare = server.create_bare(name);
    std::cout << name << ' ' << server.url(name) << ' ' << bare << '\n';
  }
  std::cout << "ready" << std::endl;
  std::thread([] {
    char buf[256];
    while (::read(0, buf, sizeof buf) > 0) {
    }
    ::kill(::getpid(), SIGTERM);
  }).detach();
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
