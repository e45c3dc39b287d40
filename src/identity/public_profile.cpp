/*
 * Builds the public profile document from the seed input. Fields are copied one by one, so what is
 * not named here, such as the e-mail, the company or the watchouts, stays out of the published
 * file; a new input field needs a line here to appear.
 */
#include "identity/public_profile.h"

#include "core/text.h"

namespace velto::identity::public_profile {

json::Json build_public_profile(const seeder::SeedInput& in) {
  using json::Json;
  // Trimmed once for both uses: a bio of blanks is published as "" and does not set "aiAssisted".
  const std::string bio = text::trim(in.bio);
  Json p = Json::object();
  p["version"] = 1;
  p["address"] = in.address;
  p["displayName"] = in.display_name;
  p["bio"] = bio;
  p["role"] = in.specialty;
  p["projectLabel"] = "Profil Velto";
  p["aiAssisted"] = !in.skills.empty() || !bio.empty();
  Json domains = Json::array();
  for (const auto& d : in.domains) {
    Json j = Json::object();
    j["id"] = d.id;
    j["shortLabel"] = d.short_label;
    domains.push_back(std::move(j));
  }
  p["domains"] = std::move(domains);
  Json services = Json::array();
  for (const auto& s : in.skills) {
    Json j = Json::object();
    j["name"] = s.name;
    j["summary"] = s.summary;
    j["domainId"] = s.domain_id;
    j["problemTreated"] = s.problem_treated;
    j["whenToEngage"] = s.when_to_engage;
    j["approach"] = s.approach;
    j["deliverables"] = s.deliverables;
    j["supportingServices"] = s.supporting_services;
    j["toolsUsed"] = s.tools_used;
    j["proof"] = s.proof;
    services.push_back(std::move(j));
  }
  p["services"] = std::move(services);
  return p;
}

}  // namespace velto::identity::public_profile
