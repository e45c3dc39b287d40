// Onboarding's seed sequence: from the profile, company, scan insights, persona and
// legal acceptance the front-end collected, the identity (new, or restored from the
// keychain for an address the registry knows), the avatar and the vault's identity
// files, then the registry entry. Each step is a named function below; the command
// handler only decodes the payload and calls `seed_onboarding_identity`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "identity/seed_input.h"
#include "platform/secret_store.h"

namespace velto::identity::onboarding {

struct OnboardingProfilePayload {
  std::string display_name, email, country, specialty, avatar_data_url, bio;
};
struct OnboardingSiretPayload {
  std::string siret, siren;
  std::optional<std::string> raison_sociale, dirigeant_name, ape, address;
};
struct OnboardingScanInsightsPayload {
  std::vector<seeder::SeedDomain> domains;  // short label already defaulted to the id
  std::vector<seeder::SeedSkill> skills;
  std::vector<std::string> strengths, watchouts;
  std::vector<seeder::SeedDiagnosticItem> diagnostic_items;
};
struct OnboardingPersonaPayload {
  bool needs_expert = false, offers_expertise = false;
};
struct OnboardingTermsPayload {
  std::string accepted_at, terms_version, privacy_version, terms_canonical_text, privacy_canonical_text;
};
struct OnboardingSeedPayload {
  std::string vault_path, language;
  OnboardingProfilePayload profile;
  std::optional<OnboardingSiretPayload> siret_enrichment;
  std::optional<OnboardingScanInsightsPayload> scan_insights;
  OnboardingPersonaPayload persona;
  OnboardingTermsPayload terms;
  std::optional<std::string> reuse_address;
};

// Largest avatar image accepted, decoded.
inline constexpr std::size_t kMaxAvatarBytes = 5u << 20;

// The avatar chosen from a data URL: the vault-relative path, and the bytes to write
// (none for the default "_velto/assets/avatar.svg", which is not written).
struct AvatarChoice {
  std::string path;
  std::optional<std::string> bytes;
};
// Throws CommandError "avatar write failed: ..." for an image over the size limit.
AvatarChoice choose_avatar(const std::string& data_url);

// The whole seed command; throws CommandError with the user-facing text.
json::Json seed_onboarding_identity(const OnboardingSeedPayload& payload, platform::SecretStore& store);

}  // namespace velto::identity::onboarding
