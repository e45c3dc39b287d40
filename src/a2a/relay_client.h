// The relay client: its error type, the base rule and URL builders, the HTTP client
// settings, and the three relay requests (inbox fetch, acknowledgement, send).
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "a2a/sync_state.h"
#include "core/http.h"
#include "core/json.h"

namespace velto::a2a {

// Every relay failure; `what()` is the display text.
class A2AError : public std::runtime_error {
 public:
  enum class Kind { NotConfigured, InvalidRequest, Transport, RelayStatus, InvalidResponse };
  static A2AError not_configured(std::string_view message);
  static A2AError invalid_request(std::string_view message);
  static A2AError transport(std::string_view message);
  static A2AError relay_status(std::uint16_t status, std::string_view body);
  static A2AError invalid_response(std::string_view message);

  Kind kind() const { return kind_; }
  std::uint16_t status() const { return status_; }

 private:
  A2AError(Kind kind, std::string display, std::uint16_t status = 0)
      : std::runtime_error(std::move(display)), kind_(kind), status_(status) {}
  Kind kind_;
  std::uint16_t status_;
};

// "missing relay credentials (env vars or ~/.velto/sync/state.json)"
extern const char* const MISSING_CREDENTIALS;

// The relay base of a configured address: trimmed, trailing "/" removed, then trailing
// "/mcp" removed while there is one.
std::string relay_base(std::string_view relay_url);

// "{base}/a2a/{address}", "{base}/a2a/{address}/ack", "{base}/a2a/{recipient}/send". The
// address (the recipient trimmed first) is ASCII-lower-cased and percent-encoded as one
// path segment; "." and ".." are refused (InvalidRequest), an empty recipient too.
std::string poll_inbox_url(const A2ASyncState& credentials);
std::string ack_inbox_url(const A2ASyncState& credentials);
std::string send_message_url(const A2ASyncState& credentials, std::string_view recipient);

// The settings every relay request is sent with: a fresh value per call.
struct RelayClient {
  std::chrono::milliseconds timeout{20000};  // the whole request
  std::string ca_file;                       // test hook only
};
RelayClient relay_client();
// Tests shorten the limit and trust a loopback server's certificate; an empty optional
// puts the defaults back.
void set_relay_client_for_tests(std::optional<RelayClient> client);

struct RelayMessage {
  std::string id;
  json::Json payload;
  std::int64_t timestamp = 0;
};

// Reads the inbox answer {"messages": [...]}; DecodeError when any message is malformed.
std::vector<RelayMessage> parse_inbox_response(json::Json doc);

// GET the inbox with both identifying headers.
std::vector<RelayMessage> poll_inbox();
// POST {"ids": [...]} with the token alone; the relay's count, or the number sent when it
// gives none. No ids: 0 and no request.
std::uint64_t ack_messages(const std::vector<std::string>& ids);
// POST a JSON-RPC payload to a recipient's send endpoint; the relay's JSON answer.
json::Json send_message(const A2ASyncState& credentials, std::string_view recipient, const json::Json& payload);

}  // namespace velto::a2a
