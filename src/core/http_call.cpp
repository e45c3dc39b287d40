/*
 * Wraps `send` with an address check, the caller's settings and a rule for the body, and turns
 * transport failures into `CallError` kinds. Unless the whole body is simply kept, it installs its
 * own `on_chunk`, whose captured flags record why a transfer was stopped; the catch block reads
 * them afterwards, since `send` throws the same type for each cause.
 */
#include "core/http_call.h"

#include <utility>

namespace velto::http {

Response call(Request req, const CallSettings& settings, const BodyRule& rule) {
  if (req.carries_secret)
    if (auto why = check_update_address(req.url); !why.empty()) throw CallError(CallError::Kind::Refused, why);
  req.timeout = settings.timeout;
  req.ca_file = settings.ca_file;

  // A body kept whole is collected by the client itself (which sizes its buffer from the
  // announced length); its failures are all transport ones.
  if (!req.on_chunk && rule.mode == BodyRule::Mode::Keep && rule.cap == std::numeric_limits<std::size_t>::max() &&
      !rule.only_status) {
    try {
      return send(req);
    } catch (const TransportError& e) {
      throw CallError(CallError::Kind::Transport, e.what());
    }
  }

  std::string kept;
  bool body_began = false, too_large = false;
  std::optional<long> refused_status;
  // The caller's callback is moved out before the field is overwritten; when there is one, it gets
  // every chunk and the body rule is not consulted.
  auto own = std::move(req.on_chunk);
  req.on_chunk = [&](const Response& head, std::string_view chunk) {
    body_began = true;
    if (own) return own(head, chunk);
    if (rule.only_status && head.status != *rule.only_status) {  // the refusal's body is not read
      refused_status = head.status;
      return false;
    }
    if (rule.mode == BodyRule::Mode::Discard) return true;
    // Checked before appending, so `kept` never exceeds the cap; a body of exactly `cap` bytes
    // passes.
    if (kept.size() + chunk.size() > rule.cap) {
      too_large = true;
      return false;
    }
    kept.append(chunk);
    return true;
  };
  Response resp;
  try {
    resp = send(req);
  } catch (const TransportError& e) {
    // The flags come first because stopping on purpose also surfaces as a `TransportError`.
    if (too_large) throw CallError(CallError::Kind::TooLarge, e.what());
    if (refused_status) {
      // Only the status survives here: the response that held the headers was lost when `send`
      // threw.
      resp.status = *refused_status;
      return resp;
    }
    throw CallError(body_began ? CallError::Kind::Body : CallError::Kind::Transport, e.what());
  }
  if (!own) resp.body = std::move(kept);
  return resp;
}

}  // namespace velto::http
