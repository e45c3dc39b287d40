// A loopback relay for tests and by-hand runs: plain HTTP on 127.0.0.1, or HTTPS with a
// fresh self-signed certificate. It serves a scripted inbox per address (acknowledged ids
// leave it), the acknowledgement and send endpoints, attachment files, and the invite
// mint and resolve endpoints, the registration that hands out bearers and the profile
// routes that want one, and the certify endpoint under any base path; it records every
// request with its headers.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::testing {

class FakeRelay {
 public:
  struct Options {
    bool https = false;
    // Plain HTTP only: requests pass through a small tap in front of the server that
    // notes their header lines in the order sent (`Recorded::ordered_headers`).
    bool header_order = false;
  };
  // A scripted answer in place of the normal one.
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};  // wait before answering (time-limit tests)
  };
  struct File {
    std::string body;
    std::string content_type = "application/octet-stream";
    bool chunked = false;                      // no Content-Length
    std::optional<std::size_t> claimed_size;   // a Content-Length that differs from the body
    std::optional<std::string> redirect_to;    // answer 302 with this Location instead
    int status = 200;
  };
  struct Recorded {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> headers;  // names lower-cased
    // Every header line as sent, in order (names as sent); only with `header_order`.
    std::vector<std::pair<std::string, std::string>> ordered_headers;
    // The certify endpoint's check of X-Velto-Ed25519-Signature over the body bytes.
    bool signature_valid = false;
    std::optional<std::string> header(const std::string& name) const;
  };

  FakeRelay();
  explicit FakeRelay(Options options);
  ~FakeRelay();
  FakeRelay(const FakeRelay&) = delete;
  FakeRelay& operator=(const FakeRelay&) = delete;

  // "http://127.0.0.1:<port>" (or https://).
  std::string url() const;
  // The certificate to trust over HTTPS (empty over plain HTTP).
  const std::string& ca_file() const;

  // Adds a message {"id", "payload", "timestamp"} to the inbox of `address` (lower case, as
  // it appears in the path).
  void add_message(const std::string& address, const std::string& id, const json::Json& payload,
                   std::int64_t timestamp = 0);
  // Answers the inbox of every address with this instead (status, non-JSON, slow...).
  void script_inbox(std::optional<Reply> reply);
  // The acknowledgement: by default {"acked": n} with the number of ids; `acked` may be
  // scripted as absent (nullopt body) or as any JSON text, or the whole reply replaced.
  void script_ack(std::optional<Reply> reply);
  // The send endpoint answers this (default 200 {"ok":true}).
  void script_send(Reply reply);
  // Serves `path` (beginning with "/").
  void serve_file(const std::string& path, File file);

  // POST /invite/mint stores the body's envelope under a new token ("invite-token-<n>")
  // and answers {"token": ...}; GET /invite/resolve/<token> answers the stored envelope
  // with "token" and "kind" "mission_brief" (404 for an unknown token). A scripted
  // reply replaces either answer.
  void script_mint(std::optional<Reply> reply);
  void script_resolve(std::optional<Reply> reply);
  // The stored envelope of a token, to read or to change member by member.
  std::optional<json::Json> invite(const std::string& token) const;
  void put_invite(const std::string& token, json::Json envelope);

  // POST /register takes {"address", "public_key_hex", "signature_hex"}: the address must
  // be the key's 16-hex relay address and the signature verify (strictly) over its 16
  // bytes, else 401. It answers {"bearer_token": "bearer-<n>", "ttl_seconds": ttl}
  // (3600 unless set), or the scripted reply once the checks pass. POST
  // /ingest/<address> and /profile-report/<address> want "Authorization: Bearer <a
  // token it issued>" (401 otherwise) and answer 200 "{}" or their scripted reply. Any
  // number of leading "/" reach these routes, as a base ending in "/" sends them.
  void set_register_ttl(std::uint64_t ttl_seconds);
  void script_register(std::optional<Reply> reply);
  void script_ingest(std::optional<Reply> reply);
  void script_profile_report(std::optional<Reply> reply);
  // These three routes answer only when the relay is destroyed (time-limit tests).
  void stall_profile_routes(bool stall);
  // How many bearers /register has handed out.
  int registrations() const;

  // POST {base}/missions/{id}/certify, for any base path: the signature header must be
  // the hex Ed25519 signature of the exact body bytes by `public_key` (32 raw bytes,
  // strict verification), else 401 "invalid signature"; then the scripted reply, by
  // default 200 {"status":"paid_out","delivered":true,"message":"Payout scheduled."}.
  void set_certify_key(std::string public_key);
  void script_certify(std::optional<Reply> reply);

  std::vector<Recorded> requests() const;
  void clear_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velto::testing
