/*
 * Builds one fixed seed input, in which only the address and public key come from the identity,
 * and passes it with that same identity to the seeder.
 */
#include "testing/seeded_vault.h"

#include "identity/seeder.h"

namespace velto::testing {

identity::seeder::SeedInput seed_input_for(const identity::Identity& id) {
  identity::seeder::SeedInput in;
  in.address = id.address();
  in.public_key_hex = id.public_key_hex();
  in.display_name = "Jeanne Dupont";
  in.email = "jeanne@example.com";
  in.country = "FR";
  in.specialty = "technology-development";
  in.terms_text = "terms";
  in.terms_version = "1.0.1";
  in.privacy_text = "privacy";
  in.privacy_version = "1.0.1";
  // A constant, not the clock, so the input for one identity is equal on each run.
  in.accepted_at = "2026-01-01T00:00:00Z";
  in.language = "fr-FR";
  in.skills = {{"SQL", "Requêtes et modèles", "technology-development", "", {}, {}, {}, {}, {}, ""}};
  return in;
}

void seed_vault(const std::string& vault, const identity::Identity& id) {
  identity::seeder::seed_velto_identity(vault, seed_input_for(id), id);
}

}  // namespace velto::testing
