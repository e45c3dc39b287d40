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
#include "core/http_call.h"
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

// The settings every relay request is sent with: 20 s for the whole request. Each
// request below takes them as an argument, so a test passes its own (a shorter limit, a
// loopback server's certificate).
using RelayClient = http::CallSettings;
RelayClient relay_client();

struct RelayMessage {
  std::string id;
  json::Json payload;
  std::int64_t timestamp = 0;
};

// Reads the inbox answer {"messages": [...]}; DecodeError when any message is malformed.
std::vector<RelayMessage> parse_inbox_response(json::Json doc);

// GET the inbox with both identifying headers.
std::vector<RelayMessage> poll_inbox(const RelayClient& client = relay_client());
// POST {"ids": [...]} with the token alone; the relay's count, or the number sent when it
// gives none. No ids: 0 and no request.
std::uint64_t ack_messages(const std::vector<std::string>& ids, const RelayClient& client = relay_client());
// POST a JSON-RPC payload to a recipient's send endpoint; the relay's JSON answer.
json::Json send_message(const A2ASyncState& credentials, std::string_view recipient, const json::Json& payload,
                        const RelayClient& client = relay_client());

}  // namespace velto::a2a
