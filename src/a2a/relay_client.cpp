#include "a2a/relay_client.h"

#include <optional>

#include <fmt/format.h>

#include "core/text.h"

namespace velto::a2a {

const char* const MISSING_CREDENTIALS = "missing relay credentials (env vars or ~/.velto/sync/state.json)";

A2AError A2AError::not_configured(std::string_view m) {
  return {Kind::NotConfigured, fmt::format("A2A not configured: {}", m)};
}
A2AError A2AError::invalid_request(std::string_view m) {
  return {Kind::InvalidRequest, fmt::format("A2A invalid request: {}", m)};
}
A2AError A2AError::transport(std::string_view m) { return {Kind::Transport, fmt::format("A2A transport error: {}", m)}; }
A2AError A2AError::relay_status(std::uint16_t status, std::string_view body) {
  return {Kind::RelayStatus, fmt::format("A2A relay returned {}: {}", status, body), status};
}
A2AError A2AError::invalid_response(std::string_view m) {
  return {Kind::InvalidResponse, fmt::format("A2A invalid response: {}", m)};
}

namespace {

std::string path_segment(std::string_view address) {
  std::string lower = text::ascii_lower(address);
  // Percent-encoding keeps "." and ".." as they are, and a URL parser would then
  // climb out of the inbox path with the token attached.
  if (lower == "." || lower == "..") throw A2AError::invalid_request("address is not a valid URL path segment");
  return http::url_encode(lower);
}

// The token goes only to https, or to plain http on this machine (checked before anything
// is sent); a refused address and a failed transfer read alike.
http::Response send_with_token(http::Request req, const A2ASyncState& cred, std::string_view action,
                               const RelayClient& client) {
  req.carries_secret = true;
  req.headers.insert(req.headers.begin(), {"Authorization", "Bearer " + cred.token});
  try {
    return http::call(std::move(req), client);
  } catch (const http::CallError& e) {
    throw A2AError::transport(fmt::format("{} failed: {}", action, e.what()));
  }
}

void require_success(const http::Response& resp) {
  if (resp.status < 200 || resp.status > 299)
    throw A2AError::relay_status(static_cast<std::uint16_t>(resp.status), text::utf8_lossy(resp.body));
}

// Relay answers carry client-written payloads: a key given twice deep inside one of them
// must not make the whole inbox unreadable (it would then never be acknowledged).
json::Json parse_body(const std::string& body, std::string_view what) {
  try {
    return json::parse(body);
  } catch (const json::ParseError&) {
    throw A2AError::invalid_response(fmt::format("could not parse {}: error decoding response body", what));
  }
}

A2ASyncState credentials() {
  auto cred = read_sync_state();
  if (!cred) throw A2AError::not_configured(MISSING_CREDENTIALS);
  return *cred;
}

}  // namespace

std::string relay_base(std::string_view relay_url) {
  std::string base = text::trim(relay_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  while (text::ends_with(base, "/mcp")) base.resize(base.size() - 4);
  return base;
}

std::string poll_inbox_url(const A2ASyncState& c) {
  return fmt::format("{}/a2a/{}", relay_base(c.relayUrl), path_segment(c.address));
}

std::string ack_inbox_url(const A2ASyncState& c) { return poll_inbox_url(c) + "/ack"; }

std::string send_message_url(const A2ASyncState& c, std::string_view recipient) {
  std::string r = text::trim(recipient);
  if (r.empty()) throw A2AError::invalid_request("recipient address is required");
  return fmt::format("{}/a2a/{}/send", relay_base(c.relayUrl), path_segment(r));
}

RelayClient relay_client() { return RelayClient{std::chrono::milliseconds(20000), {}}; }

std::vector<RelayMessage> parse_inbox_response(json::Json doc) {
  json::RecordReader top(doc, "RelayInboxResponse", {"messages"});
  // The reader only looks; the document is ours, so its payloads are moved, not copied.
  json::Json& list = const_cast<json::Json&>(top.require("messages"));
  if (!list.is_array()) json::type_mismatch(list, "a sequence");
  std::vector<RelayMessage> out;
  out.reserve(list.size());
  for (auto& m : list) {
    json::RecordReader r(m, "RelayMessage", {"id", "payload", "timestamp"});
    RelayMessage msg{r.req_string("id"), {}, 0};
    json::Json& payload = const_cast<json::Json&>(r.require("payload"));
    // A present timestamp must be a whole number: null, text or a fraction are refused.
    if (!m.is_object() || m.contains("timestamp")) msg.timestamp = json::as_i64(r.require("timestamp"));
    msg.payload = std::move(payload);
    out.push_back(std::move(msg));
  }
  return out;
}

std::vector<RelayMessage> poll_inbox(const RelayClient& client) {
  A2ASyncState cred = credentials();
  http::Request req;
  req.url = poll_inbox_url(cred);
  req.headers.emplace_back("X-Velto-Address", cred.address);
  http::Response resp = send_with_token(std::move(req), cred, "poll inbox", client);
  require_success(resp);
  json::Json doc = parse_body(resp.body, "inbox");
  try {
    return parse_inbox_response(std::move(doc));
  } catch (const json::DecodeError&) {
    throw A2AError::invalid_response("could not parse inbox: error decoding response body");
  }
}

std::uint64_t ack_messages(const std::vector<std::string>& ids, const RelayClient& client) {
  if (ids.empty()) return 0;
  A2ASyncState cred = credentials();
  http::Request req;
  req.method = "POST";
  req.url = ack_inbox_url(cred);
  req.headers.emplace_back("Content-Type", "application/json");
  // {"ids":[...]} written straight out: a thousand ids need no document of their own.
  std::string body = "{\"ids\":[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) body += ',';
    json::append_quoted(body, ids[i]);
  }
  body += "]}";
  req.body = std::move(body);
  http::Response resp = send_with_token(std::move(req), cred, "ack", client);
  require_success(resp);
  json::Json doc = parse_body(resp.body, "ack response");
  try {
    json::RecordReader r(doc, "RelayAckResponse", {"acked"});
    if (const json::Json* acked = r.get("acked")) return json::as_u64(*acked);
    return ids.size();
  } catch (const json::DecodeError&) {
    throw A2AError::invalid_response("could not parse ack response: error decoding response body");
  }
}

json::Json send_message(const A2ASyncState& cred, std::string_view recipient, const json::Json& payload,
                        const RelayClient& client) {
  http::Request req;
  req.method = "POST";
  req.url = send_message_url(cred, recipient);
  req.headers.emplace_back("Content-Type", "application/json");
  req.headers.emplace_back("X-Velto-Address", cred.address);
  req.body = json::dump_compact(payload);
  http::Response resp = send_with_token(std::move(req), cred, "send message", client);
  require_success(resp);
  return parse_body(resp.body, "send response");
}

}  // namespace velto::a2a
