// The signed identity envelope, `_velto/identity.signed.json`: owner, public key, the
// fields entered at onboarding, the company, and the accepted legal documents, signed
// over its compact JSON form with the owner's key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "identity/identity.h"
#include "identity/seed_input.h"

namespace velto::identity::envelope {

// 64 lower-case hex digits of SHA-256 of the bytes.
std::string canonical_hash_bytes(std::string_view bytes);
// The unsigned content, members in file order; `previous_hash` is "sha256:..." or none.
json::Json build_unsigned(const seeder::SeedInput& input, const std::optional<std::string>& previous_hash);
// The signed envelope: the unsigned members followed by "signature" ("ed25519:" + 128
// hex over the compact form). Throws json::Json::exception when it cannot be serialised.
json::Json build_envelope(const seeder::SeedInput& input, const Identity& identity,
                          const std::optional<std::string>& previous_hash);
// The exact bytes that were signed: the envelope without "signature", compact.
std::string signed_message(const json::Json& envelope);
// The address a parsed envelope names, exactly as stored: its top-level `address` when
// that is a text, else the text `address` of a top-level object `unsigned` (older
// envelopes kept the signed part there); nothing when neither is a text or the value is
// not an object.
std::optional<std::string> stored_address(const json::Json& envelope);

}  // namespace velto::identity::envelope
