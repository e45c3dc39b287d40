// The one HTTP client (libcurl): whole requests with a fixed time limit, TLS verified,
// no redirects unless asked.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto::http {

struct Response;

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::optional<std::string> body;
  std::optional<std::chrono::milliseconds> timeout;  // whole request; nothing = no limit
  bool follow_redirects = false;
  // The request carries a credential (a bearer token): it goes over HTTP/1.1 only, so no
  // header-compression table keeps the value.
  bool carries_secret = false;
  // A PEM file of extra trusted roots; set only by test hooks (a loopback server's own
  // certificate), never from the environment.
  std::string ca_file;
  // When set, the body is handed over chunk by chunk as it arrives (with the status and
  // headers known so far) instead of being collected in Response::body; returning false
  // stops the transfer, which then throws TransportError.
  std::function<bool(const Response& head, std::string_view chunk)> on_chunk;
};

struct Response {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  // The first header of that (lower-case) name.
  std::optional<std::string> header(std::string_view name) const;
};

// The request could not be completed (no connection, TLS failure, time limit...).
struct TransportError : std::runtime_error {
  TransportError(std::string what, bool timed_out)
      : std::runtime_error(std::move(what)), timed_out(timed_out) {}
  bool timed_out;
};

// Sends one request and reads the whole answer. Any HTTP status is a Response;
// only transport failures throw TransportError.
Response send(const Request& request);

// Empty when `url` is an absolute https address (or http to 127.0.0.1, [::1] or
// localhost), else why not ("only https addresses are accepted ({url})", or the URL
// parser's complaint). The one check for addresses that get credentials or code.
std::string check_update_address(const std::string& url);

// Percent-encodes one query or path component.
std::string url_encode(std::string_view text);

// The standard reason phrase of a status code ("Not Found" for 404); nothing for a code
// without one.
std::optional<std::string_view> reason_phrase(long status);

}  // namespace velto::http
