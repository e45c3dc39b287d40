// The onboarding commands: the readers of their payloads and the duplicate probe. The
// seed sequence itself is `identity/onboarding.h`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "identity/onboarding.h"

namespace velto::commands::onboarding {

using identity::onboarding::AvatarChoice;
using identity::onboarding::choose_avatar;
using identity::onboarding::kMaxAvatarBytes;
using identity::onboarding::OnboardingPersonaPayload;
using identity::onboarding::OnboardingProfilePayload;
using identity::onboarding::OnboardingScanInsightsPayload;
using identity::onboarding::OnboardingSeedPayload;
using identity::onboarding::OnboardingSiretPayload;
using identity::onboarding::OnboardingTermsPayload;
using identity::onboarding::seed_onboarding_identity;

struct IdentityDuplicateProbe {
  std::string email;
  std::optional<std::string> siret;
};

// Readers of the JSON forms (object or positional array); throw json::DecodeError.
OnboardingSeedPayload read_seed_payload(const json::Json& v);
IdentityDuplicateProbe read_probe(const json::Json& v);

// The registry entry for the probe as JSON, or null; throws CommandError.
json::Json check_identity_duplicate(const IdentityDuplicateProbe& probe);

}  // namespace velto::commands::onboarding
