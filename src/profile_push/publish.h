// Publishing the prepared profile through the relay: the vault identity from the
// keychain, a registration for a bearer, the ingest request, then the public progress
// profile; the answer is the address of the public profile page. Writes nothing locally.
#pragma once

#include <string>

#include "identity/identity.h"
#include "profile_push/relay_client.h"

namespace velto::profile_push {

struct PushProfileResult {
  std::string profile_url;  // `success` is always true: a failure is an error text
};
Json to_json(const PushProfileResult& r);

// The identity whose seed the keychain files under the envelope's address as stored.
// Throws ProfileError: the envelope texts, "keychain load failed: {}", "no Keychain entry
// for address {}. Re-run onboarding to repair.".
identity::Identity load_seeded_identity(const std::string& vault);

// The report body; `published_at` is now.
PublicProgressProfile build_progress_profile(const std::string& address, const PushProfileArgs& args,
                                             std::vector<CompetencyData> competencies, const PublicProof& proof);

// Throws ProfileError with the first failure, in the order of the steps. `options`
// bound and observe the relay calls (tests).
PushProfileResult push_profile(const PushProfileArgs& args, RelayClient::Options options = {});

}  // namespace velto::profile_push
