/*
 * Turns prepared arguments into relay calls, the ingest first and then the profile report, and
 * answers the page address. The identity is loaded before the client is used, so a broken envelope
 * or a missing key fails with nothing sent. Both calls go through one client and carry the same
 * converted competencies.
 */
#include "profile_push/publish.h"

#include <fmt/format.h>

#include "core/time.h"
#include "identity/keychain.h"
#include "platform/secret_store.h"
#include "profile_push/prepare.h"

namespace velto::profile_push {

Json to_json(const PushProfileResult& r) {
  Json j = Json::object();
  j["success"] = true;
  j["profile_url"] = r.profile_url;
  return j;
}

identity::Identity load_seeded_identity(const std::string& vault) {
  const std::string address = read_envelope_address(vault);
  std::optional<identity::Identity> id;
  try {
    id = identity::keychain::load(*platform::secret_store(), address);
  } catch (const identity::keychain::KeychainError& e) {
    throw ProfileError(fmt::format("keychain load failed: {}", e.what()));
  }
  if (!id) throw ProfileError(fmt::format("no Keychain entry for address {}. Re-run onboarding to repair.", address));
  // `*id` is not a plain local name, so without the move the identity would be copied out of the
  // optional.
  return std::move(*id);
}

PublicProgressProfile build_progress_profile(const std::string& address, const PushProfileArgs& a,
                                             std::vector<CompetencyData> competencies, const PublicProof& proof) {
  return {address,           a.display_name,          a.role, a.progression_headline, a.project_label,
          time::now_plus_offset(), std::move(competencies), proof};
}

PushProfileResult push_profile(const PushProfileArgs& args, RelayClient::Options options) {
  const identity::Identity id = load_seeded_identity(args.vault_path);
  RelayClient relay = RelayClient::from_env(std::move(options));
  std::vector<CompetencyData> competencies;
  competencies.reserve(args.competencies.size());
  for (const auto& s : args.competencies) competencies.push_back(map_extracted_skill(s));

  // The relay knows the user by the address of the loaded key; the envelope's text only
  // found the key.
  const std::string address = id.relay_address();
  // The braces copy the list, which is moved away in the next call; the two must stay in this
  // order.
  relay.ingest(id, IngestRequest{competencies, args.display_name, args.role});
  // Absent counts go out as three zeros, because `proof` is not optional in the report.
  relay.publish_profile_report(
      id, build_progress_profile(address, args, std::move(competencies), args.proof.value_or(PublicProof{})));

  // Trimmed for the page address only; the client keeps the base as it was given.
  std::string page_base = relay_url_from_env();
  while (!page_base.empty() && page_base.back() == '/') page_base.pop_back();
  return {fmt::format("{}/a/{}", page_base, address)};
}

}  // namespace velto::profile_push
