// Who the vault's identity is, read from its files alone (no keychain, no network):
// the address, and a summary with the display name and the public key.
#pragma once

#include <optional>
#include <string>

#include "profile_push/error.h"
#include "profile_push/records.h"

namespace velto::profile_push {

struct IdentitySummary {
  std::optional<std::string> address, display_name, public_key_hex;
};
Json to_json(const IdentitySummary& s);  // unknown members written as null

// The envelope's address as shown (`shown_address`), nothing when there is no envelope
// file. Throws ProfileError with the texts of `read_envelope_address`.
std::optional<std::string> read_velto_address(const std::string& vault);
// Only the envelope can make it fail: "cannot read identity envelope: {}", "identity
// envelope is not valid JSON: {}". Every fault of the profile note gives a null name.
IdentitySummary read_velto_identity_summary(const std::string& vault);

}  // namespace velto::profile_push
