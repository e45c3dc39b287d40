// The public profile document, `_velto/profile.public.json`: the part of the profile
// meant for publication.
#pragma once

#include "core/json.h"
#include "identity/seed_input.h"

namespace velto::identity::public_profile {

// {version, address, displayName, bio, role, projectLabel, aiAssisted, domains, services}.
json::Json build_public_profile(const seeder::SeedInput& input);

}  // namespace velto::identity::public_profile
