/*
 * Turns JSON arguments into typed payloads and puts the onboarding commands on the dispatcher. A
 * payload is decoded completely before the seed or the registry lookup starts, so a malformed one
 * has no effect there. Small readers, one per nested record, are combined by two templates that
 * differ in how they treat a missing list and a missing record. Errors of the registry, the
 * company search and the mail lookup are caught here and thrown again as command errors with their
 * text.
 */
#include "commands/onboarding/onboarding.h"

#include "core/error.h"
#include "identity/mail_native.h"
#include "identity/registry.h"
#include "identity/seeder.h"
#include "identity/siret.h"
#include "lib/dispatcher.h"
#include "skill_extraction/records.h"

namespace velto::commands::onboarding {
namespace {

using json::Json;
using json::RecordReader;
namespace seeder = identity::seeder;

// An absent list gives an empty vector, while a value that is present but no array is refused. The
// element type is taken from what read returns; the read(Json()) inside decltype is not evaluated.
template <class F>
auto records_or_default(const RecordReader& r, std::string_view f, F&& read) -> std::vector<decltype(read(Json()))> {
  std::vector<decltype(read(Json()))> out;
  const Json* v = r.if_present(f);
  if (!v) return out;
  if (!v->is_array()) json::type_mismatch(*v, "a sequence");
  for (const Json& e : *v) out.push_back(read(e));
  return out;
}

// Unlike the lists above, a null counts as absent here: "siretEnrichment": null gives nullopt,
// whereas "skills": null is an error.
template <class F>
auto optional_record(const RecordReader& r, std::string_view f, F&& read) -> std::optional<decltype(read(Json()))> {
  const Json* v = r.get(f);
  if (!v) return std::nullopt;
  return read(*v);
}

// The names are listed in the order of the positional array form, so reordering them changes which
// element is read as which field.
OnboardingProfilePayload read_profile(const Json& v) {
  RecordReader r(v, "OnboardingProfilePayload",
                 {"displayName", "email", "country", "specialty", "avatarDataUrl", "bio"});
  // Braced values fill the struct by position and are evaluated left to right. bio may be left out
  // and is then empty, but an explicit null is refused; avatarDataUrl must be there, though it may
  // be empty.
  return {r.req_string("displayName"), r.req_string("email"), r.req_string("country"),
          r.req_string("specialty"), r.req_string("avatarDataUrl"), r.string_or_empty("bio")};
}

OnboardingSiretPayload read_siret(const Json& v) {
  RecordReader r(v, "OnboardingSiretPayload", {"siret", "siren", "raisonSociale", "dirigeantName", "ape", "address"});
  return {r.req_string("siret"), r.req_string("siren"), r.opt_string("raisonSociale"),
          r.opt_string("dirigeantName"), r.opt_string("ape"), r.opt_string("address")};
}

// The draft's records come back as the scan wrote them: read by the scan's own readers
// (shorter arrays pass, a listed key twice is refused).
seeder::SeedDomain read_domain(const Json& v) {
  auto d = skill_extraction::read_onboarding_domain_summary(v);
  seeder::SeedDomain out{std::move(d.id), std::move(d.short_label)};
  // The fallback reads out.id because d.id has been moved from by now. A domain with id "d1" and
  // an empty label is labelled "d1".
  if (out.short_label.empty()) out.short_label = out.id;
  return out;
}

seeder::SeedSkill read_skill(const Json& v) {
  auto s = skill_extraction::read_onboarding_skill_summary(v);
  // Filled by position: the order must follow the members of SeedSkill. Many of them are likely to
  // convert to one another, so a swap could compile unnoticed.
  return {std::move(s.name),          std::move(s.summary),      std::move(s.domain_id),
          std::move(s.problem_treated), std::move(s.when_to_engage), std::move(s.approach),
          std::move(s.deliverables),  std::move(s.supporting_services), std::move(s.tools_used),
          std::move(s.proof)};
}

seeder::SeedDiagnosticItem read_item(const Json& v) {
  auto d = skill_extraction::read_diagnostic_item(v);
  return {std::move(d.extract), std::move(d.guarantee_missing), std::move(d.date_iso), std::move(d.project_hint)};
}

// The five lists are independent and may all be missing; an empty object therefore gives a payload
// of empty lists.
OnboardingScanInsightsPayload read_insights(const Json& v) {
  RecordReader r(v, "OnboardingScanInsightsPayload", {"domains", "skills", "strengths", "watchouts", "diagnosticItems"});
  OnboardingScanInsightsPayload p;
  p.domains = records_or_default(r, "domains", read_domain);
  p.skills = records_or_default(r, "skills", read_skill);
  p.strengths = r.strings_or_empty("strengths");
  p.watchouts = r.strings_or_empty("watchouts");
  p.diagnostic_items = records_or_default(r, "diagnosticItems", read_item);
  return p;
}

OnboardingPersonaPayload read_persona(const Json& v) {
  RecordReader r(v, "OnboardingPersonaPayload", {"needsExpert", "offersExpertise"});
  return {r.req_bool("needsExpert"), r.req_bool("offersExpertise")};
}

OnboardingTermsPayload read_terms(const Json& v) {
  RecordReader r(v, "OnboardingTermsPayload",
                 {"acceptedAt", "termsVersion", "privacyVersion", "termsCanonicalText", "privacyCanonicalText"});
  return {r.req_string("acceptedAt"), r.req_string("termsVersion"), r.req_string("privacyVersion"),
          r.req_string("termsCanonicalText"), r.req_string("privacyCanonicalText")};
}

}  // namespace

// Decoding stops at the first refused field, as the readers throw. profile, persona and terms must
// be present; siretEnrichment, scanInsights and reuseAddress may be left out.
OnboardingSeedPayload read_seed_payload(const Json& v) {
  RecordReader r(v, "OnboardingSeedPayload",
                 {"vaultPath", "language", "profile", "siretEnrichment", "scanInsights", "persona", "terms",
                  "reuseAddress"});
  OnboardingSeedPayload p;
  p.vault_path = r.req_string("vaultPath");
  p.language = r.req_string("language");
  p.profile = read_profile(r.require("profile"));
  p.siret_enrichment = optional_record(r, "siretEnrichment", read_siret);
  p.scan_insights = optional_record(r, "scanInsights", read_insights);
  p.persona = read_persona(r.require("persona"));
  p.terms = read_terms(r.require("terms"));
  p.reuse_address = r.opt_string("reuseAddress");
  return p;
}

IdentityDuplicateProbe read_probe(const Json& v) {
  RecordReader r(v, "IdentityDuplicateProbe", {"email", "siret"});
  return {r.req_string("email"), r.opt_string("siret")};
}

// The lookup key is a hash over SIRET and e-mail together, so an entry recorded with a SIRET is
// not found by the e-mail alone. No entry is an ordinary answer, null, and not an error.
Json check_identity_duplicate(const IdentityDuplicateProbe& probe) {
  try {
    auto entry = identity::registry::lookup(identity::registry::compute_identity_hash(probe.siret, probe.email));
    return entry ? identity::registry::to_json(*entry) : Json(nullptr);
  } catch (const identity::registry::RegistryError& e) {
    throw CommandError(e.what());
  }
}

namespace {

const lib::CommandRegistrar seed_cmd("seed_onboarding_identity", [](lib::Context& c) -> Json {
  // Decoded in a statement of its own, so a bad payload throws before the secret store is asked
  // for.
  const auto payload = c.args.read_record("payload", read_seed_payload);
  return seed_onboarding_identity(payload, *platform::secret_store());
});

const lib::CommandRegistrar duplicate_cmd("check_identity_duplicate", [](lib::Context& c) -> Json {
  return check_identity_duplicate(c.args.read_record("probe", read_probe));
});

// Never returns: the Json return type just lets the handlers write "return siret_error(e)" in
// their catch blocks.
Json siret_error(const identity::siret::SiretLookupError& e) { throw CommandError(e.what()); }

const lib::CommandRegistrar search_cmd("search_companies_command", [](lib::Context& c) -> Json {
  namespace s = identity::siret;
  const std::string query = c.args.text("query");
  try {
    const auto response = s::fetch_search_body(query, 10);
    Json out = Json::array();
    // The query goes to the fetch as typed; the parser gets the normalised form, or an empty
    // string when there is none.
    for (const auto& m : s::parse_all_matches(response, s::normalise_query(query).value_or("")))
      out.push_back(s::to_json(m));
    return out;
  } catch (const s::SiretLookupError& e) {
    return siret_error(e);
  }
});

const lib::CommandRegistrar lookup_cmd("lookup_siret_command", [](lib::Context& c) -> Json {
  namespace s = identity::siret;
  const std::string query = c.args.text("siret");
  try {
    const auto response = s::fetch_search_body(query, 1);
    const auto matches = s::parse_all_matches(response, s::normalise_query(query).value_or(""));
    // No match answers null; otherwise the first match alone is returned, as an object and not as
    // an array.
    return matches.empty() ? Json(nullptr) : s::to_json(matches.front());
  } catch (const s::SiretLookupError& e) {
    return siret_error(e);
  }
});

const lib::CommandRegistrar detect_cmd("detect_user_email_native", [](lib::Context&) -> Json {
  try {
    // The conversion to JSON lies inside the try as well, so a standard exception from either step
    // gets the same prefix.
    return identity::mail_native::to_json(identity::mail_native::detect_emails_native());
  } catch (const std::exception& e) {
    fail("mail native lookup failed: {}", e.what());
  }
});

}  // namespace
}  // namespace velto::commands::onboarding
