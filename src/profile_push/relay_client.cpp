/*
 * Registers an identity with the relay by signing its address, caches the bearer that comes back,
 * and posts ingest data and profile reports with it. Both publishing calls go through
 * post_with_bearer, which takes the token from the cache or registers first, then builds the
 * request with json_post and hands it to send. The token and its end time are the state that calls
 * share, guarded by mutex_. Failed calls, refusals and unreadable answers are turned into
 * ProfileError.
 */
#include "profile_push/relay_client.h"

#include <cstdlib>

#include <fmt/format.h>

#include "a2a/sync_state.h"
#include "core/http.h"
#include "core/http_call.h"
#include "core/text.h"

namespace velto::profile_push {
namespace {

using Clock = std::chrono::steady_clock;

std::string status_text(long status) {
  // A status without a known phrase still shows its number in front of the placeholder, so the
  // error text keeps the code.
  return fmt::format("{} {}", status, http::reason_phrase(status).value_or("<unknown status code>"));
}

struct RegisterResponse {
  std::string bearer_token;
  std::uint64_t ttl_seconds = 0;
};

RegisterResponse read_register_response(const Json& v) {
  json::RecordReader r(v, "RegisterResponse", {"bearer_token", "ttl_seconds"});
  return {r.req_string("bearer_token"), json::as_u64(r.require("ttl_seconds"))};
}

// The token is used until 30 s before the relay says it ends; a lifetime past what the
// clock can hold is as good as for ever.
Clock::time_point expiry(Clock::time_point now, std::uint64_t ttl_seconds) {
  // The comparison comes first because the subtraction is unsigned: 10 - 30 would wrap to a huge
  // lifetime. A ttl of 3600 gives 3570 s. A ttl of 20 gives 0, so the token serves the call that
  // registered it and the next cached_bearer misses.
  const std::uint64_t life = ttl_seconds < 30 ? 0 : ttl_seconds - 30;
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
  // Testing life against the whole seconds left on the clock keeps the addition below from
  // overflowing. The room <= 0 test must come first, or a negative count would be cast to a large
  // unsigned one.
  if (room <= 0 || life >= static_cast<std::uint64_t>(room)) return Clock::time_point::max();
  return now + std::chrono::seconds(static_cast<std::int64_t>(life));
}

}  // namespace

std::string relay_url_from_env() {
  const char* v = std::getenv("RELAY_URL");
  if (v && text::is_valid_utf8(v)) return v;
  return a2a::DEFAULT_RELAY_URL;
}

RelayClient RelayClient::from_env(Options options) { return RelayClient(relay_url_from_env(), std::move(options)); }

RelayClient::RelayClient(std::string base_url, Options options)
    : base_url_(std::move(base_url)), options_(std::move(options)) {}

// The expiry and the cache check both take their time here, so a clock set in the options moves
// both together.
Clock::time_point RelayClient::now() const { return options_.clock ? options_.clock() : Clock::now(); }

std::optional<std::string> RelayClient::cached_bearer() const {
  const auto at = now();
  std::lock_guard lock(mutex_);
  if (bearer_ && at < bearer_->expires_at) return bearer_->token;
  return std::nullopt;
}

std::string RelayClient::ensure_bearer(const identity::Identity& id) {
  // The cache does not note which identity a token was issued to, so one client must be used with
  // one identity.
  if (auto token = cached_bearer()) return *token;
  return register_identity(id);
}

std::string RelayClient::register_identity(const identity::Identity& id) {
  const std::string address = id.relay_address();
  Json body = Json::object();
  body["address"] = address;
  body["public_key_hex"] = id.public_key_hex();
  body["signature_hex"] = id.sign_hex(address);

  // A refusal's body is not read.
  http::Response resp = send(json_post(base_url_ + "/register", body), "register",
                             {.cap = kMaxRegisterReply, .only_status = 200});
  if (resp.status != 200) throw ProfileError(fmt::format("register rejected: {}", status_text(resp.status)));

  RegisterResponse answer;
  try {
    answer = json::read_text(resp.body, read_register_response);
  } catch (const std::runtime_error& e) {  // the parser's or the reader's message
    throw ProfileError(fmt::format("register response decode failed: {}", e.what()));
  }
  // The time is read after the answer has arrived, so the lifetime counts from receipt. The cache
  // is replaced only once decoding has succeeded: a refusal or a bad answer leaves the earlier
  // entry as it was.
  const auto expires_at = expiry(now(), answer.ttl_seconds);
  std::lock_guard lock(mutex_);
  bearer_ = CachedBearer{answer.bearer_token, expires_at};
  return answer.bearer_token;
}

http::Request RelayClient::json_post(const std::string& url, const Json& body) const {
  http::Request req;
  req.method = "POST";
  req.url = url;
  req.headers = {{"Content-Type", "application/json"}};
  req.body = json::dump_compact(body);
  // The registration proof (a signature over a fixed text, valid for ever) and the
  // bearer go to an https relay, or to this machine, only: checked before anything is sent.
  req.carries_secret = true;
  return req;
}

http::Response RelayClient::send(http::Request req, std::string_view action, const http::BodyRule& rule) const {
  try {
    return http::call(std::move(req), {options_.timeout, options_.ca_file}, rule);
  } catch (const http::CallError& e) {
    // An answer past the cap did arrive, so it is reported as a decode failure and not as a failed
    // request.
    if (e.kind == http::CallError::Kind::TooLarge)
      throw ProfileError(
          fmt::format("{} response decode failed: the answer is larger than {} bytes", action, rule.cap));
    throw ProfileError(fmt::format("{} request failed: {}", action, e.what()));
  }
}

void RelayClient::post_with_bearer(const identity::Identity& id, const std::string& url, const Json& body,
                                   std::string_view action) {
  // Registration, when needed, happens here and may throw its own "register ..." error before the
  // action's request is built.
  const std::string token = ensure_bearer(id);
  http::Request req = json_post(url, body);
  req.headers.insert(req.headers.begin(), {"Authorization", "Bearer " + token});
  http::Response resp = send(std::move(req), action, {.mode = http::BodyRule::Mode::Discard});  // never read
  if (resp.status != 200 && resp.status != 204)
    throw ProfileError(fmt::format("{} rejected: {}", action, status_text(resp.status)));
}

void RelayClient::ingest(const identity::Identity& id, const IngestRequest& body) {
  post_with_bearer(id, fmt::format("{}/ingest/{}", base_url_, id.relay_address()), to_json(body), "ingest");
}

void RelayClient::publish_profile_report(const identity::Identity& id, const PublicProgressProfile& body) {
  post_with_bearer(id, fmt::format("{}/profile-report/{}", base_url_, id.relay_address()), to_json(body),
                   "profile-report");
}

}  // namespace velto::profile_push
