// A loopback git server for tests: "git http-backend" behind a small HTTP server on
// 127.0.0.1, over HTTPS with a freshly made self-signed certificate (the default) or plain
// HTTP, optionally behind Basic authentication. Bare repositories live in a temporary
// folder; pushes are allowed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velto::testing {

class GitHttpServer {
 public:
  struct Options {
    bool https = true;
    // user, password: requests without them get 401.
    std::optional<std::pair<std::string, std::string>> basic_auth;
  };

  GitHttpServer();
  explicit GitHttpServer(Options options);
  ~GitHttpServer();
  GitHttpServer(const GitHttpServer&) = delete;
  GitHttpServer& operator=(const GitHttpServer&) = delete;

  // Creates an empty bare repository "<name>.git" (initial branch "main") and gives its path.
  std::string create_bare(const std::string& name);
  // "https://127.0.0.1:<port>/<name>.git" (or http://).
  std::string url(const std::string& name) const;
  // The folder that holds the bare repositories.
  const std::string& root() const;
  // PEM file of the certificate, for GIT_SSL_CAINFO (empty over plain HTTP).
  const std::string& ca_file() const;
  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes a fresh one-day self-signed certificate for 127.0.0.1 and localhost (it is its own
// CA: pass the certificate file as the client's trusted roots) and its private key, as PEM.
void write_self_signed(const std::string& cert_path, const std::string& key_path);

// A loopback TCP port on which nothing listens (connections are refused). The port stays bound,
// without listening, for the object's lifetime: a port merely closed when asked can be taken by
// another test's server under a parallel run, and the connection then reaches that server.
class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort();
  ~ClosedLoopbackPort();
  ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
  ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;
  int port() const { return port_; }
  std::string str() const { return std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace velto::testing
