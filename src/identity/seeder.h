// Vault identity seeding: the type notes, `my-profile.md`, the signed envelope, the
// public key, the public profile and the recommendation notes, in one locked pass.
#pragma once

#include <stdexcept>
#include <string>

#include "identity/identity.h"
#include "identity/seed_input.h"

namespace velto::identity::seeder {

// "vault path does not exist or is not a directory", "i/o error while seeding: {}",
// "could not serialise identity envelope: {}".
struct SeedError : std::runtime_error {
  enum class Kind { VaultMissing, Io, Serialise };
  SeedError(Kind kind, const std::string& detail);
  Kind kind;
};

// The public web site named in the profile type note.
inline constexpr const char* kPublicWebHost = "velto.app";

// The type notes' exact texts.
std::string profile_type_note();
std::string mission_type_note();
std::string recommendation_type_note();
// A new `my-profile.md`.
std::string my_profile_note(const SeedInput& input);
// Whether an existing `my-profile.md` holds only placeholders (or nothing) in its body.
bool my_profile_is_placeholder(std::string_view text);

// Seeds the vault under the process-wide identity write lock. Throws SeedError.
SeedReport seed_velto_identity(const std::string& vault, const SeedInput& input, const Identity& identity);

}  // namespace velto::identity::seeder
