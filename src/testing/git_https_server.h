// A loopback HTTPS git server for tests: `git http-backend` behind a TLS server with a
// fresh self-signed certificate for 127.0.0.1. Point GIT_SSL_CAINFO at `ca_file()` so git
// trusts it.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace velto::testing {

class GitHttpsServer {
 public:
  // Serves the bare repositories below `project_root` (all exported).
  explicit GitHttpsServer(std::string project_root);
  ~GitHttpsServer();
  GitHttpsServer(const GitHttpsServer&) = delete;
  GitHttpsServer& operator=(const GitHttpsServer&) = delete;

  // https://127.0.0.1:<port>/<name>
  std::string url(const std::string& name) const;
  const std::string& ca_file() const { return cert_; }

 private:
  std::string root_, dir_, cert_, key_;
  int port_ = 0;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
};

}  // namespace velto::testing
