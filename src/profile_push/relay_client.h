// The relay client of a profile publication: the relay's base address, and one bearer
// token the relay issues to the vault identity against a signature of its address. A
// client lives for one publication; nothing of it is kept after.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/http.h"
#include "core/http_call.h"
#include "identity/identity.h"
#include "profile_push/error.h"
#include "profile_push/records.h"

namespace velto::profile_push {

struct CachedBearer {
  std::string token;
  std::chrono::steady_clock::time_point expires_at;  // used only strictly before this
};

// The base address: `RELAY_URL` exactly as set when it is valid UTF-8, else the relay's
// built-in origin.
std::string relay_url_from_env();

// The largest registration answer read; a bearer and its lifetime fit many times over.
inline constexpr std::size_t kMaxRegisterReply = 64 * 1024;

struct RelayOptions {
  // Every call is bounded like the other relay calls: a relay that never answers must
  // not hold the command for ever.
  std::chrono::milliseconds timeout{20000};
  // The monotonic clock the token lifetime is measured on (tests set their own).
  std::function<std::chrono::steady_clock::time_point()> clock;
  std::string ca_file;  // extra trusted roots (a loopback test relay over https)
};

class RelayClient {
 public:
  using Options = RelayOptions;

  static RelayClient from_env(Options options = {});
  RelayClient(std::string base_url, Options options);

  const std::string& base_url() const { return base_url_; }
  // The cached token while it is still valid.
  std::optional<std::string> cached_bearer() const;
  // A valid token: the cached one, else a new registration's.
  std::string ensure_bearer(const identity::Identity& id);
  // Registers the identity ("{base}/register", the 16-hex address signed) and caches the
  // token for its lifetime less 30 s. Throws ProfileError: "register request failed: {}",
  // "register rejected: {status} {reason}", "register response decode failed: {}".
  std::string register_identity(const identity::Identity& id);
  // "{base}/ingest/{address}" and "{base}/profile-report/{address}" with the bearer;
  // only 200 and 204 succeed. Throw ProfileError ("ingest request failed: {}", "ingest
  // rejected: {}", and the same with "profile-report").
  void ingest(const identity::Identity& id, const IngestRequest& body);
  void publish_profile_report(const identity::Identity& id, const PublicProgressProfile& body);

 private:
  std::chrono::steady_clock::time_point now() const;
  http::Request json_post(const std::string& url, const Json& body) const;
  // One call with this client's settings; its failures as "{action} request failed: {}"
  // (and "{action} response decode failed: ..." past the body's cap).
  http::Response send(http::Request req, std::string_view action, const http::BodyRule& rule) const;
  void post_with_bearer(const identity::Identity& id, const std::string& url, const Json& body,
                        std::string_view action);

  std::string base_url_;
  Options options_;
  mutable std::mutex mutex_;  // held only to read or replace the cache, never over a call
  std::optional<CachedBearer> bearer_;
};

}  // namespace velto::profile_push
