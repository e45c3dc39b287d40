/*
 * Serves the repositories below a given folder over HTTPS by running one "git http-backend"
 * process per request and translating its CGI output into the HTTP answer. The constructor has the
 * openssl program write a key and certificate into a temporary folder, loads them, binds a port
 * and returns once the listening thread runs. The destructor undoes this in order: stop, join,
 * delete the folder. The macro here must come before httplib.h is included, or that header does
 * not declare SSLServer.
 */
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include "testing/git_https_server.h"

#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <stdexcept>

#include <httplib.h>

#include "core/process.h"
#include "core/text.h"

namespace velto::testing {
namespace {

std::string make_temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velto-git-https-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
  // holds the real path.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void handle(const std::string& root, const httplib::Request& req, httplib::Response& res) {
  process::Spec spec;
  spec.program = "git";
  spec.args = {"http-backend"};
  std::map<std::string, std::string> env;
  // This map holds just the variables named here, so PATH is copied in by hand for git to find its
  // programs.
  if (const char* p = std::getenv("PATH")) env["PATH"] = p;
  env["GIT_PROJECT_ROOT"] = root;
  env["GIT_HTTP_EXPORT_ALL"] = "1";
  env["REQUEST_METHOD"] = req.method;
  env["PATH_INFO"] = req.path;
  std::string query;
  for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
  env["QUERY_STRING"] = query;
  env["CONTENT_TYPE"] = req.get_header_value("Content-Type");
  env["CONTENT_LENGTH"] = std::to_string(req.body.size());
  env["REMOTE_ADDR"] = "127.0.0.1";
  if (req.has_header("Content-Encoding")) env["HTTP_CONTENT_ENCODING"] = req.get_header_value("Content-Encoding");
  if (req.has_header("Git-Protocol")) env["GIT_PROTOCOL"] = req.get_header_value("Git-Protocol");
  spec.env = env;
  spec.stdin_data = req.body;
  auto r = process::run(spec);
  const std::string& out = r.out;
  auto split = out.find("\r\n\r\n");
  // Length of the separator found: 4 for CRLF CRLF, 2 for two bare newlines. The body starts at
  // split + skip.
  std::size_t skip = 4;
  if (split == std::string::npos) {
    split = out.find("\n\n");
    skip = 2;
  }
  // Output without a header block is no CGI answer, so git's error text is returned with a 500 to
  // show up in the test.
  if (split == std::string::npos) {
    res.status = 500;
    res.set_content(r.err, "text/plain");
    return;
  }
  std::string content_type = "application/octet-stream";
  res.status = 200;
  for (auto line : text::split(out.substr(0, split), '\n')) {
    line = text::trim(line);
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Lower-cased for the comparisons only; other headers go out in their original spelling.
    // Content-Length is left out because the HTTP library writes its own from the body.
    auto key = text::ascii_lower(line.substr(0, colon));
    auto value = text::trim(line.substr(colon + 1));
    if (key == "status") res.status = std::atoi(value.c_str());
    else if (key == "content-type") content_type = value;
    else if (key != "content-length") res.set_header(line.substr(0, colon), value);
  }
  res.set_content(out.substr(split + skip), content_type);
}

}  // namespace

GitHttpsServer::GitHttpsServer(std::string project_root) : root_(std::move(project_root)) {
  dir_ = make_temp_dir();
  cert_ = dir_ + "/cert.pem";
  key_ = dir_ + "/key.pem";
  process::Spec gen;
  gen.program = "openssl";
  gen.args = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key_, "-out", cert_};
  auto r = process::run(gen);
  if (!r.success()) throw std::runtime_error("openssl failed: " + r.err);
  server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
  // The server class reports a certificate it could not load through is_valid() and does not
  // throw.
  if (!server_->is_valid()) throw std::runtime_error("TLS server could not load its certificate");
  auto h = [root = root_](const httplib::Request& req, httplib::Response& res) { handle(root, req, res); };
  server_->Get(".*", h);
  server_->Post(".*", h);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("could not bind the TLS server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

GitHttpsServer::~GitHttpsServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
  // The error_code overload keeps a failed clean-up from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string GitHttpsServer::url(const std::string& name) const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

}  // namespace velto::testing
