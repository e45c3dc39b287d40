/*
 * Turns a signed mission message into a typed record, checks who signed it, and notes the partner
 * in the store. The parse functions match the method name and hand the params to a reader.
 * verify_signature takes the raw params JSON as well, since the signature also covers members the
 * record does not keep. It leaves the store alone and returns the key text that
 * update_store_partner expects, so a caller verifies first and updates after.
 */
#include "mission_cycle/messages.h"

#include <fmt/format.h>

#include "core/crypto.h"
#include "core/encoding.h"
#include "core/text.h"
#include "identity/identity.h"
#include "mission_cycle/error.h"

namespace velto::mission_cycle {
namespace {

using json::Json;
using Arrays = json::RecordReader::Arrays;

// Absent and null both give no metadata, while an empty object gives a record of four empty
// strings. The field list's order is also the array form's position order, so ["k"] reads as
// publicKey "k".
std::optional<MissionCycleMetadata> read_metadata(const Json* v) {
  if (!v || v->is_null()) return std::nullopt;
  json::RecordReader r(*v, "MissionCycleMetadata",
                       {{"publicKey"}, {"partnerName"}, {"partnerEmail"}, {"clientAppVersion"}}, Arrays::MayEndShort);
  return MissionCycleMetadata{r.string_or_empty("publicKey"), r.string_or_empty("partnerName"),
                              r.string_or_empty("partnerEmail"), r.string_or_empty("clientAppVersion")};
}

// The type text is kept as sent, with no check of its value or case. The braced return fills the
// struct by position, so it must follow the member order of MissionDeltaOperation.
MissionDeltaOperation read_operation(const Json& v) {
  json::RecordReader r(v, "MissionDeltaOperation", {{"type"}, {"section"}, {"title"}, {"patch"}, {"content"}},
                       Arrays::MayEndShort);
  return {r.req_string("type"), r.string_or_empty("section"), r.string_or_empty("title"), r.string_or_empty("patch"),
          r.string_or_empty("content")};
}

MissionDelta read_delta(const Json& v) {
  json::RecordReader r(v, "MissionDelta", {{"operations"}}, Arrays::MayEndShort);
  MissionDelta d;
  if (const Json* ops = r.if_present("operations")) {
    if (!ops->is_array()) json::type_mismatch(*ops, "a sequence");
    for (const auto& op : *ops) d.operations.push_back(read_operation(op));
  }
  return d;
}

// P is deduced from the reader passed in. A wrong method, missing params and a DecodeError all end
// as nullopt, so the caller cannot tell another message from a malformed one; other exceptions
// pass through.
template <class P>
std::optional<P> parse_message(const Json& payload, std::string_view method, P (*reader)(const Json&)) {
  if (!payload.is_object()) return std::nullopt;
  auto m = json::string_member(payload, "method");
  const Json* params = json::find_member(payload, "params");
  if (!m || *m != method || !params) return std::nullopt;
  try {
    return reader(*params);
  } catch (const json::DecodeError&) {
    return std::nullopt;
  }
}

// InvalidInput marks a value that is absent or malformed, PermissionDenied one that is well formed
// but does not prove the sender. Neither function returns, so the code after a check can rely on
// it having passed.
[[noreturn]] void invalid(const char* message) { throw CycleError(CycleError::Kind::InvalidInput, message); }
[[noreturn]] void denied(const char* message) { throw CycleError(CycleError::Kind::PermissionDenied, message); }

}  // namespace

MissionOpenedParams read_mission_opened_params(const Json& v) {
  json::RecordReader r(v, "MissionOpenedParams",
                       {{"messageId"}, {"missionId"}, {"version"}, {"fromAddress"}, {"openedAt"}, {"createdAt"},
                        {"signature"}, {"metadata"}},
                       Arrays::MayEndShort);
  MissionOpenedParams p;
  p.messageId = r.req_string("messageId");
  p.missionId = r.req_string("missionId");
  p.version = json::as_u32(r.require("version"));
  p.fromAddress = r.req_string("fromAddress");
  p.openedAt = r.req_string("openedAt");
  p.createdAt = r.req_string("createdAt");
  p.signature = r.req_string("signature");
  p.metadata = read_metadata(r.if_present("metadata"));
  return p;
}

MissionUpdateParams read_mission_update_params(const Json& v) {
  json::RecordReader r(v, "MissionUpdateParams",
                       {{"messageId"}, {"missionId"}, {"version"}, {"baseVersion"}, {"baseContentHash"},
                        {"fromAddress"}, {"createdAt"}, {"signature"}, {"delta"}, {"metadata"}},
                       Arrays::MayEndShort);
  MissionUpdateParams p;
  p.messageId = r.req_string("messageId");
  p.missionId = r.req_string("missionId");
  p.version = json::as_u32(r.require("version"));
  p.baseVersion = json::as_u32(r.require("baseVersion"));
  p.baseContentHash = r.req_string("baseContentHash");
  p.fromAddress = r.req_string("fromAddress");
  p.createdAt = r.req_string("createdAt");
  p.signature = r.req_string("signature");
  p.delta = read_delta(r.require("delta"));
  p.metadata = read_metadata(r.if_present("metadata"));
  return p;
}

std::optional<MissionOpenedParams> parse_mission_opened(const Json& payload) {
  return parse_message(payload, "mission/opened", &read_mission_opened_params);
}

std::optional<MissionUpdateParams> parse_mission_update(const Json& payload) {
  return parse_message(payload, "mission/update", &read_mission_update_params);
}

std::string canonical_signed_payload(std::string_view method, const Json& params) {
  // An array, which the readers accept, is refused here: it has no member names to sort or to drop
  // the signature by.
  if (!params.is_object()) invalid("params must be an object");
  Json body = params;
  body.erase("signature");
  return json::dump_compact(json::sorted(Json{{"method", method}, {"params", std::move(body)}}));
}

std::string verify_signature(const MissionCycleStore& store, const std::optional<MissionCycleMetadata>& metadata,
                             const std::string& from_address, const std::string& signature, std::string_view method,
                             const Json& params) {
  std::string key_text;
  // A blank stored key counts as none. Once a key is stored, the one in the message is not looked
  // at, though it is still part of the signed bytes.
  if (!text::trim_view(store.partnerPublicKey).empty())
    key_text = store.partnerPublicKey;
  else if (metadata && !text::trim_view(metadata->publicKey).empty())
    key_text = text::trim(metadata->publicKey);
  else
    invalid("missing partner public key");

  auto key = encoding::unhex(text::trim_view(key_text));
  if (!key) invalid("partner public key is not valid hex");
  if (key->size() != crypto::kEd25519PublicKeySize) invalid("partner public key length is invalid");
  // The given address is trimmed and lower-cased for this comparison alone, so "  21FE31DFA154A261
  // " matches 21fe31dfa154a261, while the payload below keeps the text as sent.
  if (identity::relay_address_of(*key) != text::ascii_lower(text::trim_view(from_address)))
    denied("partner public key does not match fromAddress");

  auto sig = encoding::unhex(text::trim_view(signature));
  if (!sig) invalid("signature is not valid hex");
  if (sig->size() != crypto::kEd25519SignatureSize) invalid("signature length is invalid");

  std::string payload = canonical_signed_payload(method, params);
  identity::PublicKeyBytes pk{};
  identity::SignatureBytes sb{};
  // std::copy does no bounds check, so the two length checks above must come first.
  std::copy(key->begin(), key->end(), pk.begin());
  std::copy(sig->begin(), sig->end(), sb.begin());
  if (identity::verify(pk, payload, sb) != identity::VerifyOutcome::Valid) denied("invalid mission cycle signature");
  return key_text;
}

void update_store_partner(MissionCycleStore& store, const std::optional<MissionCycleMetadata>& metadata,
                          const std::string& key_text) {
  if (text::trim_view(store.partnerPublicKey).empty()) {
    store.partnerPublicKey = key_text;
    // The hash covers the key's text, not its decoded bytes; 4 bytes of SHA-256 become 8 hex
    // digits.
    store.partnerKeyHash = encoding::hex(crypto::sha256(key_text).substr(0, 4));
  }
  if (!metadata) return;
  if (auto name = text::trim(metadata->partnerName); !name.empty()) store.partnerName = name;
  if (auto email = text::trim(metadata->partnerEmail); !email.empty()) store.partnerEmail = email;
}

}  // namespace velto::mission_cycle
