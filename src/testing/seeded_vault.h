// A vault seeded for an identity the way the onboarding does it: `my-profile.md`, the
// signed envelope, the public key and the public profile, with one skill.
#pragma once

#include <string>

#include "identity/identity.h"
#include "identity/seed_input.h"

namespace velto::testing {

// Display name "Jeanne Dupont", specialty "technology-development", one skill "SQL" with
// the summary "Requêtes et modèles" in that domain.
identity::seeder::SeedInput seed_input_for(const identity::Identity& id);
// Seeds `vault` (an existing folder) with that input.
void seed_vault(const std::string& vault, const identity::Identity& id);

}  // namespace velto::testing
