#include "identity/envelope.h"

#include "core/crypto.h"

namespace velto::identity::envelope {
namespace {

using json::Json;

Json provenance(const std::string& value, const std::string& signed_at) {
  Json j = Json::object();
  j["value"] = value;
  j["source"] = "user_input";
  j["user_validated"] = true;
  j["signed_at"] = signed_at;
  return j;
}

Json acceptance(const std::string& version, const std::string& text, const std::string& at) {
  Json j = Json::object();
  j["version"] = version;
  j["canonical_hash"] = "sha256:" + canonical_hash_bytes(text);
  j["accepted_at"] = at;
  return j;
}

}  // namespace

std::string canonical_hash_bytes(std::string_view bytes) { return crypto::sha256_hex(bytes); }

Json build_unsigned(const seeder::SeedInput& in, const std::optional<std::string>& previous_hash) {
  Json e = Json::object();
  e["version"] = 1;
  e["previous_hash"] = json::opt(previous_hash);
  e["address"] = in.address;
  e["public_key_hex"] = in.public_key_hex;
  Json fields = Json::object();
  fields["display_name"] = provenance(in.display_name, in.accepted_at);
  fields["email"] = provenance(in.email, in.accepted_at);
  fields["country"] = provenance(in.country, in.accepted_at);
  fields["specialty"] = provenance(in.specialty, in.accepted_at);
  fields["persona_needs_expert"] = in.needs_expert;
  fields["persona_offers_expertise"] = in.offers_expertise;
  e["fields"] = std::move(fields);
  if (in.company) {
    const auto& c = *in.company;
    Json s = Json::object();
    s["value"] = c.siret;
    s["siren"] = c.siren;
    if (c.raison_sociale) s["raison_sociale"] = *c.raison_sociale;
    if (c.dirigeant_name) s["dirigeant_name"] = *c.dirigeant_name;
    if (c.ape) s["ape"] = *c.ape;
    if (c.address) s["address"] = *c.address;
    s["source"] = "datagouv_lookup";
    s["user_validated"] = true;
    s["signed_at"] = in.accepted_at;
    e["siret"] = std::move(s);
  }
  e["cgu_acceptance"] = acceptance(in.terms_version, in.terms_text, in.accepted_at);
  e["privacy_acceptance"] = acceptance(in.privacy_version, in.privacy_text, in.accepted_at);
  return e;
}

Json build_envelope(const seeder::SeedInput& in, const Identity& identity,
                    const std::optional<std::string>& previous_hash) {
  Json e = build_unsigned(in, previous_hash);
  const std::string message = json::dump_compact(e);
  e["signature"] = "ed25519:" + identity.sign_hex(message);
  return e;
}

std::string signed_message(const Json& envelope) {
  Json copy = envelope;
  copy.erase("signature");
  return json::dump_compact(copy);
}

std::optional<std::string> stored_address(const Json& envelope) {
  if (auto top = json::string_member(envelope, "address")) return top;
  if (const Json* inner = json::find_member(envelope, "unsigned"); inner && inner->is_object())
    return json::string_member(*inner, "address");
  return std::nullopt;
}

}  // namespace velto::identity::envelope
