/*
 * Runs an HTTP or HTTPS server on a loopback port that plays inboxes, invites, registration,
 * mission certification and file downloads for a client under test. Each route notes the request,
 * then answers from state the test has set or from a scripted reply that takes the place of the
 * normal answer. Server threads and the test's thread share that state under one mutex, which is
 * let go before a delayed reply. For plain HTTP an optional tap sits in front of the server and
 * keeps the header lines in the order they were sent. The destructor wakes waiting handlers before
 * it joins the threads.
 */
#include "testing/fake_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include <httplib.h>

#include "core/crypto.h"
#include "core/encoding.h"
#include "core/text.h"
#include "testing/git_http_server.h"
#include "testing/temp_home.h"

namespace velto::testing {
namespace {

constexpr const char* kTapHeader = "X-Fake-Relay-Tap";

// The address is zero-initialised, so the port asked for is 0 and the system picks a free one;
// getsockname then reads back which.
int loopback_listener(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("fake relay tap could not listen");
  port = ntohs(a.sin_port);
  return fd;
}

// Gives a connected socket that the caller must close, or -1 with nothing left open.
int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// One send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns
// a peer that has closed into a false result; without it SIGPIPE could end the test process.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// The name is lower-cased to match the keys, which record() stores in lower case, so a lookup
// ignores case.
std::optional<std::string> FakeRelay::Recorded::header(const std::string& name) const {
  auto it = headers.find(text::ascii_lower(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

struct FakeRelay::Impl {
  Options options;
  TempDir dir;
  std::string ca_file;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  // Guards the state shared by the handlers, the tap threads and the test's calls. It isn't
  // recursive: code that holds it must not call record(), or answer() with a delayed reply, as
  // both lock it again.
  mutable std::mutex mutex;
  // A message as stored: its id and its compact text, written once when it is added, so
  // an inbox answer is the texts joined (the benchmark serves a thousand per poll and
  // times the client, not the fake).
  struct Stored {
    std::string id;
    std::string text;
  };
  std::map<std::string, std::vector<Stored>> inboxes;  // address -> messages
  std::optional<Reply> inbox_reply, ack_reply;
  Reply send_reply{200, R"({"ok":true})"};
  std::map<std::string, File> files;
  std::optional<Reply> mint_reply, resolve_reply;
  std::map<std::string, json::Json> invites;  // token -> envelope
  int minted = 0;
  std::uint64_t register_ttl = 3600;
  std::optional<Reply> register_reply, ingest_reply, report_reply;
  // Tokens handed out by registration. None is ever taken out, so the size also serves as the
  // number of accepted registrations and numbers the next token.
  std::set<std::string> bearers;
  bool stall = false;
  std::condition_variable stopped;
  std::string certify_key;
  std::optional<Reply> certify_reply;
  std::vector<Recorded> recorded;

  // The tap in front of the server (header order): its listener, one thread per
  // connection, and the header lines of each tapped request by tap number.
  int tap_fd = -1, tap_port = 0;
  std::thread tap_thread;
  std::vector<std::thread> tap_connections;
  // Filled by a tap thread before the request is forwarded and emptied by record(), which finds
  // the entry through the number in the tap header.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> tapped;
  int tap_seq = 0;
  // Atomic because the tap loops read it without the mutex; the destructor still sets it under the
  // mutex so that waits on stopped can't miss the change.
  std::atomic<bool> stopping{false};

  // The tap's own header is left out of the recorded headers and used as the key to the ordered
  // lines. A request that came without the tap leaves the key empty, which matches nothing because
  // tap numbers start at 1, so its ordered list stays empty.
  void record(const httplib::Request& req, bool signature_valid = false) {
    Recorded r{req.method, req.path, req.body, {}, {}, signature_valid};
    std::string tap;
    for (const auto& [k, v] : req.headers) {
      if (text::ascii_lower(k) == text::ascii_lower(kTapHeader)) tap = v;
      else r.headers.emplace(text::ascii_lower(k), v);
    }
    std::lock_guard lock(mutex);
    if (auto it = tapped.find(tap); it != tapped.end()) {
      r.ordered_headers = std::move(it->second);
      tapped.erase(it);
    }
    recorded.push_back(std::move(r));
  }

  // Waits out the reply's delay (cut short when the relay stops), then answers.
  void answer(httplib::Response& res, const Reply& reply) {
    if (reply.delay.count() > 0) {
      std::unique_lock lock(mutex);
      // The wait gives up the mutex while it sleeps, so other requests and the test's calls go on
      // during the delay.
      stopped.wait_for(lock, reply.delay, [this] { return stopping.load(); });
    }
    res.status = reply.status;
    res.set_content(reply.body, reply.content_type);
  }

  // Answers with the scripted reply when there is one, the lock let go first (a reply
  // may be made to wait).
  bool scripted(std::unique_lock<std::mutex>& lock, const std::optional<Reply>& reply, httplib::Response& res) {
    if (!reply) return false;
    // Copied while the lock is held, since the test may replace the script as soon as it is
    // released.
    Reply r = *reply;
    lock.unlock();
    answer(res, r);
    return true;
  }

  void inbox(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    if (scripted(lock, inbox_reply, res)) return;
    std::string body = "{\"messages\":[";
    if (auto it = inboxes.find(req.matches[1]); it != inboxes.end()) {
      // Counts each text plus one comma and the closing "]}", so the body is built in one
      // allocation even for a large inbox.
      std::size_t size = body.size() + 2;
      for (const auto& m : it->second) size += m.text.size() + 1;
      body.reserve(size);
      for (std::size_t i = 0; i < it->second.size(); ++i) (i ? body += ',' : body) += it->second[i].text;
    }
    body += "]}";
    res.set_content(std::move(body), "application/json");
  }

  void ack(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    // Unlike the other scripted routes, the script is not used at once: the body is checked first,
    // and a 2xx script still removes the messages. Only a script with another status leaves the
    // inbox as it was, so the client would see the same messages on its next poll.
    std::optional<Reply> scripted = ack_reply;
    std::vector<std::string> ids;
    try {
      ids = json::parse(req.body).at("ids").get<std::vector<std::string>>();
    } catch (const std::exception&) {
      res.status = 400;
      res.set_content("bad ack body", "text/plain");
      return;
    }
    if (scripted && (scripted->status < 200 || scripted->status > 299)) {
      lock.unlock();
      return answer(res, *scripted);
    }
    // Acknowledged messages leave the inbox, as on the real service.
    std::unordered_set<std::string_view> gone(ids.begin(), ids.end());
    auto& box = inboxes[req.matches[1]];
    // The set holds views into ids, which therefore has to stay unchanged until this is done. Ids
    // that match nothing are ignored, and messages sharing an id all go.
    std::erase_if(box, [&](const Stored& m) { return gone.count(m.id) > 0; });
    lock.unlock();
    if (scripted) return answer(res, *scripted);
    // Reports how many ids were sent, not how many messages were removed: two ids of which one is
    // unknown still give 2.
    res.set_content(json::dump_compact(json::Json{{"acked", ids.size()}}), "application/json");
  }

  void mint(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    if (scripted(lock, mint_reply, res)) return;
    // The counter goes up only after the body has passed, so a refused mint uses up no number and
    // the first accepted one is always invite-token-1. A scripted reply returns earlier and stores
    // no invite.
    std::string token = "invite-token-" + std::to_string(minted + 1);
    json::Json envelope{{"token", token}, {"kind", "mission_brief"}};
    try {
      json::Json body = json::parse(req.body);
      // A field that is missing or not a string throws and ends in the 400 below, before anything
      // is stored.
      for (const char* k : {"missionId", "missionCiphertext", "missionNonce", "missionTag"})
        envelope[k] = body.at(k).get<std::string>();
    } catch (const std::exception&) {
      res.status = 400;
      res.set_content("bad mint body", "text/plain");
      return;
    }
    ++minted;
    invites[token] = std::move(envelope);
    res.set_content(json::dump_compact(json::Json{{"token", token}}), "application/json");
  }

  void resolve(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    if (scripted(lock, resolve_reply, res)) return;
    auto it = invites.find(req.matches[1]);
    if (it == invites.end()) {
      res.status = 404;
      res.set_content("invite not found", "text/plain");
      return;
    }
    res.set_content(json::dump_compact(it->second), "application/json");
  }

  // Holds a stalled answer until the relay goes away; true when the route was stalled.
  bool stalled(std::unique_lock<std::mutex>& lock) {
    if (!stall) return false;
    // Waits for the relay to stop and for nothing else, so switching the stall off does not
    // release requests already held here.
    stopped.wait(lock, [this] { return stopping.load(); });
    return true;
  }

  // Accepts a registration only when the address is the first 16 hex digits of the SHA-256 of the
  // 32-byte public key and the signature over the address text verifies with that key. This ties
  // the address to the key: a valid signature by another key fails on the address.
  static bool signed_by_its_key(const json::Json& body) {
    auto address = json::string_member(body, "address");
    auto key = json::string_member(body, "public_key_hex");
    auto signature = json::string_member(body, "signature_hex");
    if (!address || !key || !signature) return false;
    auto k = encoding::unhex(*key);
    auto sig = encoding::unhex(*signature);
    if (!k || !sig || k->size() != 32 || *address != crypto::sha256_hex(*k).substr(0, 16)) return false;
    return crypto::ed25519_verify(*k, *address, *sig) == crypto::VerifyOutcome::Valid;
  }

  void register_identity(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    if (stalled(lock)) return;
    // A body that doesn't parse stays a null value and goes on to the same check rather than
    // ending the handler here.
    json::Json body;
    try {
      body = json::parse(req.body);
    } catch (const std::exception&) {
    }
    if (!signed_by_its_key(body)) {
      res.status = 401;
      res.set_content("bad registration", "text/plain");
      return;
    }
    // The token is stored before the script is looked at, so a scripted answer still counts as a
    // registration, and a script that wants later calls to pass can name the token, bearer-1 for
    // the first.
    std::string token = "bearer-" + std::to_string(bearers.size() + 1);
    bearers.insert(token);
    if (scripted(lock, register_reply, res)) return;
    res.set_content(json::dump_compact(json::Json{{"bearer_token", token}, {"ttl_seconds", register_ttl}}),
                    "application/json");
  }

  // The reply is a reference to a shared field, so it may be read only once the lock is held. The
  // token check comes before the script, so a scripted reply is seen only by callers with a known
  // token.
  void with_bearer(const httplib::Request& req, httplib::Response& res, const std::optional<Reply>& reply) {
    std::unique_lock lock(mutex);
    if (stalled(lock)) return;
    const std::string auth = req.get_header_value("Authorization");
    // "Bearer " is 7 characters long, so "Bearer bearer-1" is looked up as bearer-1.
    if (!text::starts_with(auth, "Bearer ") || !bearers.count(auth.substr(7))) {
      res.status = 401;
      res.set_content("no bearer", "text/plain");
      return;
    }
    if (scripted(lock, reply, res)) return;
    res.set_content("{}", "application/json");
  }

  // Does its own recording, since the record also says whether the signature was valid. The key
  // and reply are copied and the lock released first, because record() takes the same mutex. The
  // signature is checked over the raw body bytes, so a body that was re-serialised after signing
  // would fail.
  void certify(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    const std::string key = certify_key;
    std::optional<Reply> reply = certify_reply;
    lock.unlock();
    auto signature = encoding::unhex(req.get_header_value("X-Velto-Ed25519-Signature"));
    bool valid = signature && crypto::ed25519_verify(key, req.body, *signature) == crypto::VerifyOutcome::Valid;
    record(req, valid);
    if (!valid) {
      res.status = 401;
      res.set_content("invalid signature", "text/plain");
      return;
    }
    answer(res, reply.value_or(Reply{200, R"({"status":"paid_out","delivered":true,"message":"Payout scheduled."})"}));
  }

  // Tap: accepts on its own port, notes the request's header lines in order, adds the tap
  // number as a header, and pipes both ways to the server until either side closes.
  void tap_loop() {
    while (!stopping) {
      // The short timeout lets the loop notice stopping within about 50 ms even when nobody
      // connects.
      pollfd p{tap_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept4(tap_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(mutex);
      tap_connections.emplace_back([this, client] { tap_connection(client); });
    }
  }

  void tap_connection(int client) {
    int upstream = connect_loopback(port);
    std::string head;
    char buf[16384];
    std::size_t end = std::string::npos;
    // Reads until the blank line that ends the headers, and gives up when the client closes, the
    // relay stops or 64 KiB arrive without one; end then stays npos and nothing is forwarded.
    // Bytes of the body that came with the headers stay in head and are sent on with it.
    while (upstream >= 0 && !stopping && (end = head.find("\r\n\r\n")) == std::string::npos && head.size() < (1 << 16)) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    if (end != std::string::npos) {
      std::vector<std::pair<std::string, std::string>> lines;
      // The first line is the request line, so header lines start after it. In "GET / HTTP/1.1",
      // CRLF, "A: 1", CRLF, CRLF the loop stores A with 1 and ends as pos passes end.
      std::size_t line_end = head.find("\r\n");
      for (std::size_t pos = line_end + 2; pos < end;) {
        std::size_t next = head.find("\r\n", pos);
        std::string_view line(head.data() + pos, next - pos);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos)
          lines.emplace_back(std::string(line.substr(0, colon)), text::trim(line.substr(colon + 1)));
        pos = next + 2;
      }
      std::string tag;
      {
        std::lock_guard lock(mutex);
        tag = std::to_string(++tap_seq);
        // Stored before the head is sent, or the server could record the request before its
        // ordered lines were there to find.
        tapped[tag] = std::move(lines);
      }
      head.insert(line_end + 2, std::string(kTapHeader) + ": " + tag + "\r\n");
      if (send_all(upstream, head)) pipe(client, upstream);
    }
    if (upstream >= 0) ::close(upstream);
    ::close(client);
  }

  // Copies whichever side has bytes to the other. A hang-up or error also leads to recv, whose
  // result of 0 or less ends the pipe; the caller then closes both sockets.
  void pipe(int a, int b) {
    char buf[65536];
    while (!stopping) {
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
        if (n <= 0 || !send_all(p[1 - i].fd, std::string_view(buf, static_cast<std::size_t>(n)))) return;
      }
    }
  }

  void file(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    // Only an exact path matches. A redirect is answered before the file's status and body are
    // used, and chunked takes precedence over a claimed size.
    auto it = files.find(req.path);
    if (it == files.end()) {
      res.status = 404;
      return;
    }
    File f = it->second;
    lock.unlock();
    if (f.redirect_to) {
      res.status = 302;
      res.set_header("Location", *f.redirect_to);
      return;
    }
    res.status = f.status;
    // Shared with the providers below, which the server calls after this handler has returned and
    // f is gone.
    auto body = std::make_shared<std::string>(f.body);
    if (f.chunked) {
      res.set_chunked_content_provider(f.content_type, [body](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        // Sends at most 64 KiB a call: 150000 bytes go out as 65536, 65536 and 18928, and the next
        // call, at offset 150000, ends the stream.
        std::size_t n = std::min<std::size_t>(64 * 1024, body->size() - offset);
        return sink.write(body->data() + offset, n);
      });
    } else if (f.claimed_size) {
      res.set_content_provider(*f.claimed_size, f.content_type,
                               [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Sends what there is, then drops the connection short.
                                 if (offset >= body->size()) return false;
                                 // With 40 bytes claimed as 100, the first call sends 40 and the
                                 // next, at offset 40, returns false, so the client gets fewer
                                 // bytes than Content-Length promised.
                                 std::size_t n = std::min(length, body->size() - offset);
                                 return sink.write(body->data() + offset, n);
                               });
    } else {
      res.set_content(f.body, f.content_type);
    }
  }
};

FakeRelay::FakeRelay() : FakeRelay(Options{}) {}

FakeRelay::FakeRelay(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  if (options.https) {
    impl_->ca_file = impl_->dir / "ca.pem";
    std::string key = impl_->dir / "key.pem";
    write_self_signed(impl_->ca_file, key);
    // The self-signed certificate the server presents is the same file that ca_file() gives to
    // clients.
    impl_->server = std::make_unique<httplib::SSLServer>(impl_->ca_file.c_str(), key.c_str());
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  // One request per connection: stopping never waits on an idle keep-alive.
  impl_->server->set_keep_alive_max_count(1);
  // The handlers and threads keep this bare pointer, so they must all have ended before impl_ is
  // destroyed; the destructor sees to that.
  auto* impl = impl_.get();
  // Records the request and then runs the handler. The two lock the mutex one after the other,
  // never nested, and a request is on record even when its handler then refuses it.
  auto recorded = [impl](auto fn) {
    return [impl, fn](const httplib::Request& req, httplib::Response& res) {
      impl->record(req);
      (impl->*fn)(req, res);
    };
  };
  impl_->server->Get(R"(/a2a/([^/]+))", recorded(&Impl::inbox));
  impl_->server->Post(R"(/a2a/([^/]+)/ack)", recorded(&Impl::ack));
  impl_->server->Post(R"(/a2a/([^/]+)/send)", [impl](const httplib::Request& req, httplib::Response& res) {
    impl->record(req);
    std::unique_lock lock(impl->mutex);
    Reply r = impl->send_reply;
    lock.unlock();
    impl->answer(res, r);
  });
  impl_->server->Post(R"((/.*)?/missions/([^/]+)/certify)",
                      [impl](const httplib::Request& req, httplib::Response& res) { impl->certify(req, res); });
  impl_->server->Post("/invite/mint", recorded(&Impl::mint));
  // The leading /+ accepts one or more slashes, so a client that joins a base URL ending in a
  // slash still reaches the route.
  impl_->server->Post(R"(/+register)", recorded(&Impl::register_identity));
  impl_->server->Post(R"(/+ingest/[^/]+)", [impl](const httplib::Request& req, httplib::Response& res) {
    impl->record(req);
    impl->with_bearer(req, res, impl->ingest_reply);
  });
  impl_->server->Post(R"(/+profile-report/[^/]+)", [impl](const httplib::Request& req, httplib::Response& res) {
    impl->record(req);
    impl->with_bearer(req, res, impl->report_reply);
  });
  impl_->server->Get(R"(/invite/resolve/([^/]+))", recorded(&Impl::resolve));
  // Handlers are tried in the order they were added, so this catch-all has to stay the last GET
  // route. For the same reason a file served at a path like /a2a/x is hidden by the inbox route.
  impl_->server->Get(".*", recorded(&Impl::file));
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("fake relay could not bind");
  impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The tap reads header lines as plain text, which TLS would hide, so over HTTPS the option has
  // no effect and ordered headers stay empty.
  if (options.header_order && !options.https) {
    impl_->tap_fd = loopback_listener(impl_->tap_port);
    impl_->tap_thread = std::thread([impl] { impl->tap_loop(); });
  }
}

// The order matters: the flag and the wake-up free handlers held in a delay or stall, the tap loop
// ends before its connection threads are joined, and the server is stopped last, so that its
// thread has no handler left waiting.
FakeRelay::~FakeRelay() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stopped.notify_all();
  if (impl_->tap_thread.joinable()) impl_->tap_thread.join();
  for (auto& t : impl_->tap_connections) t.join();  // the tap loop has ended: no new ones
  if (impl_->tap_fd >= 0) ::close(impl_->tap_fd);
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeRelay::url() const {
  // With the tap on, clients must be sent to its port; going straight to the server would skip the
  // header order.
  int port = impl_->tap_fd >= 0 ? impl_->tap_port : impl_->port;
  return std::string(impl_->options.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
}

const std::string& FakeRelay::ca_file() const { return impl_->ca_file; }

// Appends without looking for an earlier message with the same id, so a test can deliver
// duplicates. The payload is turned into text here, and later changes to the caller's value have
// no effect.
void FakeRelay::add_message(const std::string& address, const std::string& id, const json::Json& payload,
                            std::int64_t timestamp) {
  std::lock_guard lock(impl_->mutex);
  impl_->inboxes[address].push_back(
      {id, json::dump_compact(json::Json{{"id", id}, {"payload", payload}, {"timestamp", timestamp}})});
}

// The reply stays in force for later polls until it is replaced; nullopt brings back the stored
// messages, which a script leaves untouched.
void FakeRelay::script_inbox(std::optional<Reply> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->inbox_reply = std::move(reply);
}

void FakeRelay::script_ack(std::optional<Reply> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->ack_reply = std::move(reply);
}

void FakeRelay::script_send(Reply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->send_reply = std::move(reply);
}

void FakeRelay::serve_file(const std::string& path, File file) {
  std::lock_guard lock(impl_->mutex);
  impl_->files[path] = std::move(file);
}

void FakeRelay::script_mint(std::optional<Reply> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->mint_reply = std::move(reply);
}

void FakeRelay::script_resolve(std::optional<Reply> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->resolve_reply = std::move(reply);
}

std::optional<json::Json> FakeRelay::invite(const std::string& token) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->invites.find(token);
  if (it == impl_->invites.end()) return std::nullopt;
  return it->second;
}

// Replaces an envelope already stored under the token. The mint counter doesn't move, so a later
// mint can overwrite an entry named like invite-token-1.
void FakeRelay::put_invite(const std::string& token, json::Json envelope) {
  std::lock_guard lock(impl_->mutex);
  impl_->invites[token] = std::move(envelope);
}

void FakeRelay::set_register_ttl(std::uint64_t ttl_seconds) {
  std::lock_guard lock(impl_->mutex);
  impl_->register_ttl = ttl_seconds;
}

void FakeRelay::script_register(std::optional<Reply> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->register_reply = std::move(reply);
}

void FakeRelay::script_ingest(std::optional<Reply> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->ingest_reply = std::move(reply);
}

void FakeRelay::script_profile_report(std::optional<Reply> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->report_reply = std::move(reply);
}

void FakeRelay::stall_profile_routes(bool stall) {
  std::lock_guard lock(impl_->mutex);
  impl_->stall = stall;
}

// Counts the requests that passed the signature check, including those answered by a script.
int FakeRelay::registrations() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(impl_->bearers.size());
}

void FakeRelay::set_certify_key(std::string public_key) {
  std::lock_guard lock(impl_->mutex);
  impl_->certify_key = std::move(public_key);
}

void FakeRelay::script_certify(std::optional<Reply> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->certify_reply = std::move(reply);
}

// Gives a copy, so the caller can go through it while the server goes on recording.
std::vector<FakeRelay::Recorded> FakeRelay::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

// Forgets the recorded requests only; inboxes, invites, tokens and scripts stay.
void FakeRelay::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->recorded.clear();
}

}  // namespace velto::testing
