// The onboarding commands' payload records and the seed command's steps, callable
// without the dispatcher (tests, velto-cli).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "identity/seed_input.h"
#include "platform/secret_store.h"

namespace velto::commands::onboarding {

struct OnboardingProfilePayload {
  std::string display_name, email, country, specialty, avatar_data_url, bio;
};
struct OnboardingSiretPayload {
  std::string siret, siren;
  std::optional<std::string> raison_sociale, dirigeant_name, ape, address;
};
struct OnboardingScanInsightsPayload {
  std::vector<identity::seeder::SeedDomain> domains;  // short label already defaulted to the id
  std::vector<identity::seeder::SeedSkill> skills;
  std::vector<std::string> strengths, watchouts;
  std::vector<identity::seeder::SeedDiagnosticItem> diagnostic_items;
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

struct IdentityDuplicateProbe {
  std::string email;
  std::optional<std::string> siret;
};

// Readers of the JSON forms (object or positional array); throw json::DecodeError.
OnboardingSeedPayload read_seed_payload(const json::Json& v);
IdentityDuplicateProbe read_probe(const json::Json& v);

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
// The registry entry for the probe as JSON, or null; throws CommandError.
json::Json check_identity_duplicate(const IdentityDuplicateProbe& probe);

}  // namespace velto::commands::onboarding
