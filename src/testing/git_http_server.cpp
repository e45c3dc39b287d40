/*
 * Runs a loopback web server on its own thread and passes each authorised GET or POST to a new
 * "git http-backend" process as a CGI gateway would: request data goes in through environment
 * variables and standard input, and the printed header block and body become the HTTP answer. The
 * constructor prepares folder, certificate, server and port before it starts the thread, and
 * returns once the server runs; the destructor stops the server before joining. Handlers share the
 * options and the repository root, which are set before the thread exists and only read
 * afterwards. A separate class holds a port that refuses connections.
 */
#include "testing/git_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <httplib.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/encoding.h"
#include "core/process.h"
#include "testing/temp_home.h"

namespace velto::testing {
namespace {

// Plain pointers without a destructor: whoever receives the pair from make_self_signed must free
// both.
struct KeyAndCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

// A P-256 key and a one-day self-signed certificate for 127.0.0.1 and localhost.
KeyAndCert make_self_signed() {
  KeyAndCert kc;
  kc.key = EVP_EC_gen("P-256");
  if (!kc.key) throw std::runtime_error("EC key generation failed");
  kc.cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, the version that allows the
  // extensions added below.
  X509_set_version(kc.cert, 2);
  // Mixing the process id with the time gives different serials to two test processes that start
  // in the same second.
  ASN1_INTEGER_set(X509_get_serialNumber(kc.cert), static_cast<long>(::getpid()) ^ static_cast<long>(::time(nullptr)));
  // Starts a minute in the past, so that the certificate is already valid for a client that
  // connects at once.
  X509_gmtime_adj(X509_getm_notBefore(kc.cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(kc.cert), 24 * 3600);
  X509_set_pubkey(kc.cert, kc.key);
  X509_NAME* name = X509_get_subject_name(kc.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject marks the certificate as self-signed. The name is copied, so the CN
  // entry has to be added before this call.
  X509_set_issuer_name(kc.cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, kc.cert, kc.cert, nullptr, nullptr, 0);
  // Clients match an IP address against the subjectAltName entry, and CA:TRUE lets the same
  // certificate serve as the trusted root.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(kc.cert, ext, -1);
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers every field set above; a field changed later
  // would no longer match it.
  if (!X509_sign(kc.cert, kc.key, EVP_sha256())) throw std::runtime_error("certificate signing failed");
  return kc;
}

std::string cert_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // The pointer leads into the BIO's own buffer, so the bytes must be copied out before BIO_free.
  std::string pem(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return pem;
}

std::string key_pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // With no cipher given the key is written unencrypted, and loading it asks for no passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return pem;
}

// Reports a failed set-up step as an exception with git's error text, so a test does not carry on
// with a half-made repository.
void run_git_or_throw(const std::vector<std::string>& args, const std::string& cwd) {
  process::Spec spec;
  spec.program = "git";
  spec.args = args;
  spec.cwd = cwd;
  auto r = process::run(spec);
  if (!r.success()) throw std::runtime_error("git failed in test server set-up: " + r.err);
}

}  // namespace

void write_self_signed(const std::string& cert_path, const std::string& key_path) {
  auto kc = make_self_signed();
  write_file(cert_path, cert_pem(kc.cert));
  write_file(key_path, key_pem(kc.key));
  X509_free(kc.cert);
  EVP_PKEY_free(kc.key);
}

// Lives on the heap behind impl_, so its address stays the same while the request handler and the
// server thread hold a raw pointer to it.
struct GitHttpServer::Impl {
  Options options;
  TempDir dir;
  std::string root;
  std::string ca_file;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  // Runs on the server's worker threads, perhaps several at a time. It keeps its working data in
  // locals and only reads the members, so it needs no lock; code that writes a member here would.
  void handle(const httplib::Request& req, httplib::Response& res) {
    if (options.basic_auth) {
      // The whole header is compared with one expected value and nothing is decoded: user "u" with
      // password "p" must arrive as "Basic dTpw".
      auto expected = "Basic " + encoding::base64(options.basic_auth->first + ":" + options.basic_auth->second);
      if (req.get_header_value("Authorization") != expected) {
        res.status = 401;
        // Git sends its credentials only after such a challenge, so its first request normally
        // ends here.
        res.set_header("WWW-Authenticate", "Basic realm=\"git\"");
        res.set_content("authentication required\n", "text/plain");
        return;
      }
    }
    // The query is cut from the raw target, because CGI expects it undecoded:
    // "/a.git/info/refs?service=git-upload-pack" yields "service=git-upload-pack", and a target
    // without "?" yields an empty string.
    auto q = req.target.find('?');
    process::Spec spec;
    spec.program = "git";
    spec.args = {"http-backend"};
    auto& env = spec.env_overrides;
    env["GIT_PROJECT_ROOT"] = root;
    // Without this the backend refuses a repository that has no git-daemon-export-ok file.
    env["GIT_HTTP_EXPORT_ALL"] = "1";
    env["PATH_INFO"] = req.path;
    env["QUERY_STRING"] = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    env["REQUEST_METHOD"] = req.method;
    env["CONTENT_TYPE"] = req.get_header_value("Content-Type");
    // Counts the bytes really handed over on standard input; the client's own Content-Length can
    // differ when the body was inflated on arrival.
    env["CONTENT_LENGTH"] = std::to_string(req.body.size());
    env["REMOTE_ADDR"] = "127.0.0.1";
    env["REMOTE_USER"] = options.basic_auth ? options.basic_auth->first : "tester";
    env["GIT_HTTP_MAX_REQUEST_BUFFER"] = "100M";
    // Carries the client's wish for a protocol version, such as "version=2"; the backend would
    // otherwise answer in the old protocol.
    if (req.has_header("Git-Protocol")) env["GIT_PROTOCOL"] = req.get_header_value("Git-Protocol");
    // The server may already have inflated a gzip body; pass the encoding on only when the
    // bytes still are gzip.
    if (req.get_header_value("Content-Encoding") == "gzip" && req.body.size() >= 2 &&
        static_cast<unsigned char>(req.body[0]) == 0x1f && static_cast<unsigned char>(req.body[1]) == 0x8b)
      env["HTTP_CONTENT_ENCODING"] = "gzip";
    spec.stdin_data = req.body;
    process::Result r;
    try {
      // Blocks until git ends and collects the whole answer in memory. The exit status is not
      // consulted: the header block in the output decides what is sent.
      r = process::run(spec);
    } catch (const process::SpawnError& e) {
      res.status = 500;
      res.set_content(e.what(), "text/plain");
      return;
    }
    const std::string& out = r.out;
    // The first blank line ends the CGI headers. For "Status: 404 Not Found" followed by CRLF
    // CRLF, split is 21 and body_at 25; with bare newlines body_at would be 23.
    auto split = out.find("\r\n\r\n");
    std::size_t body_at = split == std::string::npos ? std::string::npos : split + 4;
    if (split == std::string::npos) {
      split = out.find("\n\n");
      body_at = split == std::string::npos ? std::string::npos : split + 2;
    }
    if (split == std::string::npos) {
      res.status = 500;
      res.set_content("bad CGI answer: " + r.err, "text/plain");
      return;
    }
    // A CGI answer without a Status line means success, so 200 stands unless the loop below
    // replaces it.
    res.status = 200;
    std::string content_type = "application/octet-stream";
    std::size_t pos = 0;
    auto headers = out.substr(0, split);
    // The cut at split leaves the last header without a newline, so the loop normally ends through
    // the break once that line has been handled.
    while (pos <= headers.size()) {
      auto nl = headers.find('\n', pos);
      auto line = headers.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        auto key = line.substr(0, colon);
        auto value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // atoi stops at the first non-digit, so "404 Not Found" gives 404.
        if (key == "Status") res.status = std::atoi(value.c_str());
        else if (key == "Content-Type") content_type = value;
        else res.set_header(key, value);
      }
      if (nl == std::string::npos) break;
      pos = nl + 1;
    }
    res.set_content(out.substr(body_at), content_type);
  }
};

GitHttpServer::GitHttpServer() : GitHttpServer(Options{}) {}

GitHttpServer::GitHttpServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->root = impl_->dir / "repos";
  std::filesystem::create_directories(impl_->root);
  if (impl_->options.https) {
    auto kc = make_self_signed();
    impl_->ca_file = impl_->dir / "ca.pem";
    write_file(impl_->ca_file, cert_pem(kc.cert));
    // The TLS context takes its own references to certificate and key, which is why both can be
    // freed right after.
    impl_->server = std::make_unique<httplib::SSLServer>(kc.cert, kc.key);
    X509_free(kc.cert);
    EVP_PKEY_free(kc.key);
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  // One request per connection: stopping the server never waits for an idle keep-alive.
  impl_->server->set_keep_alive_max_count(1);
  // The library's 5 s read and write limits are shorter than a TLS handshake or a pack
  // upload can take on a loaded machine; a test waits for git, never for a clock.
  impl_->server->set_read_timeout(120, 0);
  impl_->server->set_write_timeout(120, 0);
  auto* impl = impl_.get();
  auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
  impl_->server->Get(".*", handler);
  impl_->server->Post(".*", handler);
  // Binding before the thread starts makes the port known to url() without a race; a failure shows
  // as a port that is not positive.
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("git test server could not bind");
  // Listening blocks, hence the thread. The wait below matters for the destructor too: stop() acts
  // on a running server, and a stop that came too early would leave join() waiting.
  impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

GitHttpServer::~GitHttpServer() {
  // stop() is what makes listen_after_bind return, so it must precede the join, and the join must
  // finish before impl_ is released because the thread uses it.
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string GitHttpServer::create_bare(const std::string& name) {
  auto path = impl_->root + "/" + name + ".git";
  run_git_or_throw({"init", "-q", "--bare", "--initial-branch=main", path}, impl_->root);
  // Allows pushes over HTTP explicitly, whether or not the server asks for a login.
  run_git_or_throw({"config", "http.receivepack", "true"}, path);
  return path;
}

std::string GitHttpServer::url(const std::string& name) const {
  return std::string(impl_->options.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) + "/" +
         name + ".git";
}

const std::string& GitHttpServer::root() const { return impl_->root; }
const std::string& GitHttpServer::ca_file() const { return impl_->ca_file; }
int GitHttpServer::port() const { return impl_->port; }

ClosedLoopbackPort::ClosedLoopbackPort() {
  // Git's failure text names the URL, port included, and the push classification reads an
  // HTTP status "403" anywhere in it: a port such as 40312 would make a refused connection
  // read as an authentication failure. Such ports are passed over (kept bound meanwhile, so
  // the next pick is another one).
  std::vector<int> passed_over;
  for (;;) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ::close(fd);
      // The destructor does not run when a constructor throws, so each socket opened so far is
      // closed by hand.
      for (int other : passed_over) ::close(other);
      throw std::runtime_error("bind failed");
    }
    int port = ntohs(addr.sin_port);
    // Looks for the digits anywhere in the decimal form: 40312 and 14035 are passed over, 40123 is
    // kept.
    if (std::to_string(port).find("403") == std::string::npos) {
      fd_ = fd;
      port_ = port;
      break;
    }
    passed_over.push_back(fd);
  }
  for (int other : passed_over) ::close(other);
}

ClosedLoopbackPort::~ClosedLoopbackPort() { ::close(fd_); }

}  // namespace velto::testing
