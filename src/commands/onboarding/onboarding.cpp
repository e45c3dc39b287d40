#include "commands/onboarding/onboarding.h"

#include <cstdio>
#include <filesystem>

#include "core/encoding.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "identity/keychain.h"
#include "identity/legal/legal_texts.h"
#include "identity/mail_native.h"
#include "identity/registry.h"
#include "identity/seeder.h"
#include "identity/siret.h"
#include "lib/dispatcher.h"

namespace velto::commands::onboarding {
namespace {

using json::Json;
using json::RecordReader;
namespace seeder = identity::seeder;
namespace stdfs = std::filesystem;

template <class F>
auto records_or_default(const RecordReader& r, std::string_view f, F&& read) -> std::vector<decltype(read(Json()))> {
  std::vector<decltype(read(Json()))> out;
  const Json* v = r.if_present(f);
  if (!v) return out;
  if (!v->is_array()) json::type_mismatch(*v, "a sequence");
  for (const Json& e : *v) out.push_back(read(e));
  return out;
}

template <class F>
auto optional_record(const RecordReader& r, std::string_view f, F&& read) -> std::optional<decltype(read(Json()))> {
  const Json* v = r.get(f);
  if (!v) return std::nullopt;
  return read(*v);
}

OnboardingProfilePayload read_profile(const Json& v) {
  RecordReader r(v, "OnboardingProfilePayload",
                 {"displayName", "email", "country", "specialty", "avatarDataUrl", "bio"});
  return {r.req_string("displayName"), r.req_string("email"), r.req_string("country"),
          r.req_string("specialty"), r.req_string("avatarDataUrl"), r.string_or_empty("bio")};
}

OnboardingSiretPayload read_siret(const Json& v) {
  RecordReader r(v, "OnboardingSiretPayload", {"siret", "siren", "raisonSociale", "dirigeantName", "ape", "address"});
  return {r.req_string("siret"), r.req_string("siren"), r.opt_string("raisonSociale"),
          r.opt_string("dirigeantName"), r.opt_string("ape"), r.opt_string("address")};
}

seeder::SeedDomain read_domain(const Json& v) {
  RecordReader r(v, "OnboardingDomainSummary", {"id", "shortLabel", "summary"});
  seeder::SeedDomain d{r.req_string("id"), r.string_or_empty("shortLabel")};
  (void)r.string_or_empty("summary");
  if (d.short_label.empty()) d.short_label = d.id;
  return d;
}

seeder::SeedSkill read_skill(const Json& v) {
  RecordReader r(v, "OnboardingSkillSummary",
                 {"name", "summary", "domainId", "problemTreated", "whenToEngage", "approach", "deliverables",
                  "supportingServices", "toolsUsed", "proof"});
  seeder::SeedSkill s;
  s.name = r.req_string("name");
  s.summary = r.string_or_empty("summary");
  s.domain_id = r.string_or_empty("domainId");
  s.problem_treated = r.string_or_empty("problemTreated");
  s.when_to_engage = r.strings_or_empty("whenToEngage");
  s.approach = r.strings_or_empty("approach");
  s.deliverables = r.strings_or_empty("deliverables");
  s.supporting_services = r.strings_or_empty("supportingServices");
  s.tools_used = r.strings_or_empty("toolsUsed");
  s.proof = r.string_or_empty("proof");
  return s;
}

seeder::SeedDiagnosticItem read_item(const Json& v) {
  RecordReader r(v, "DiagnosticItem", {"extract", "dateIso", "projectHint", "guaranteeMissing"});
  return {r.string_or_empty("extract"), r.string_or_empty("guaranteeMissing"), r.opt_string("dateIso"),
          r.opt_string("projectHint")};
}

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

bool is_dir(const std::string& p) {
  std::error_code ec;
  return stdfs::is_directory(p, ec);
}

std::string avatar_extension(const std::string& media_type) {
  if (media_type == "image/png") return "png";
  if (media_type == "image/jpeg" || media_type == "image/jpg") return "jpg";
  if (media_type == "image/gif") return "gif";
  if (media_type == "image/webp") return "webp";
  if (media_type == "image/svg+xml") return "svg";
  return {};
}

std::optional<std::string> registry_siret(const OnboardingSeedPayload& p) {
  if (!p.siret_enrichment) return std::nullopt;
  return p.siret_enrichment->siret;
}

}  // namespace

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

AvatarChoice choose_avatar(const std::string& url) {
  const AvatarChoice fallback{"_velto/assets/avatar.svg", std::nullopt};
  if (text::trim(url).empty() || url.size() < 5 || url.compare(0, 5, "data:") != 0) return fallback;
  const auto comma = url.find(',', 5);
  if (comma == std::string::npos) return fallback;
  const std::string header = url.substr(5, comma - 5);
  if (header.size() < 7 || !text::ends_with(header, ";base64")) return fallback;
  const std::string payload = url.substr(comma + 1);
  // Base64 grows data by a third: refuse before decoding anything far too large.
  if (payload.size() / 4 * 3 > kMaxAvatarBytes + 3)
    fail("avatar write failed: the avatar image is larger than {} MiB", kMaxAvatarBytes >> 20);
  auto bytes = encoding::unbase64(payload);
  if (!bytes) return fallback;
  if (bytes->size() > kMaxAvatarBytes)
    fail("avatar write failed: the avatar image is larger than {} MiB", kMaxAvatarBytes >> 20);
  const std::string ext = avatar_extension(text::ascii_lower(header.substr(0, header.size() - 7)));
  if (ext.empty()) return fallback;  // only images are stored as the avatar
  return {"_velto/assets/avatar." + ext, std::move(bytes)};
}

Json seed_onboarding_identity(const OnboardingSeedPayload& p, platform::SecretStore& store) {
  // 1-2: the vault, and no identity there unless one is being restored.
  if (!is_dir(p.vault_path)) fail("seed failed: vault path does not exist or is not a directory");
  if (!p.reuse_address) {
    std::error_code ec;
    if (stdfs::is_regular_file(paths::join(p.vault_path, "_velto/identity.signed.json"), ec))
      fail("seed failed: identity already exists for this vault");
  }
  // 3: the legal acceptance.
  if (p.terms.terms_version != identity::legal::kVersion || p.terms.privacy_version != identity::legal::kVersion)
    fail("seed failed: unsupported legal document version");
  if (p.terms.terms_canonical_text != identity::legal::kTermsText ||
      p.terms.privacy_canonical_text != identity::legal::kPrivacyText)
    fail("seed failed: legal document payload does not match bundled terms");
  if (!time::parse_rfc3339(p.terms.accepted_at)) fail("seed failed: invalid terms acceptance timestamp");
  // The avatar is checked before any key exists, so an oversized image costs nothing.
  AvatarChoice avatar = choose_avatar(p.profile.avatar_data_url);
  // 4: the registry must know the address being reused.
  const std::string registry_key = identity::registry::compute_identity_hash(registry_siret(p), p.profile.email);
  if (p.reuse_address) {
    std::optional<identity::registry::RegistryEntry> entry;
    try {
      entry = identity::registry::lookup(registry_key);
    } catch (const identity::registry::RegistryError& e) {
      throw CommandError(e.what());
    }
    if (!entry) fail("seed failed: reuse address was not found for this email/SIRET");
    if (entry->address != *p.reuse_address) fail("seed failed: reuse address does not match this email/SIRET");
  }
  // 5-6: the identity.
  std::optional<identity::Identity> id;
  if (p.reuse_address) {
    try {
      id = identity::keychain::load(store, *p.reuse_address);
    } catch (const identity::keychain::KeychainError& e) {
      fail("identity restore failed: {}", e.what());
    }
    if (!id)
      fail("identity restore failed: no Keychain entry found for address {}; the registry may be stale",
           *p.reuse_address);
  } else {
    try {
      id = identity::keychain::generate_and_store(store);
    } catch (const identity::keychain::KeychainError& e) {
      fail("identity generation failed: {}", e.what());
    }
  }
  const std::string address = id->address();
  const std::string public_key_hex = id->public_key_hex();
  // 7-8: the vault again, then the avatar.
  if (!is_dir(p.vault_path)) fail("seed failed: vault path does not exist or is not a directory");
  if (avatar.bytes) {
    if (auto ec = fs::create_dirs(paths::join(p.vault_path, "_velto/assets")))
      fail("avatar write failed: {}", fs::error_text(*ec));
    if (auto ec = seeder::write_atomic_no_link(paths::join(p.vault_path, avatar.path), *avatar.bytes))
      fail("avatar write failed: {}", fs::error_text(*ec));
  }
  // 9: the vault's identity files.
  seeder::SeedInput in;
  if (p.siret_enrichment) {
    const auto& s = *p.siret_enrichment;
    in.company = seeder::SeedCompany{s.siret, s.siren, s.raison_sociale, s.dirigeant_name, s.ape, s.address};
  }
  if (p.scan_insights) {
    in.domains = p.scan_insights->domains;
    in.skills = p.scan_insights->skills;
    in.strengths = p.scan_insights->strengths;
    in.watchouts = p.scan_insights->watchouts;
    in.diagnostic_items = p.scan_insights->diagnostic_items;
  }
  in.address = address;
  in.public_key_hex = public_key_hex;
  in.display_name = p.profile.display_name;
  in.email = p.profile.email;
  in.country = p.profile.country;
  in.specialty = p.profile.specialty;
  in.avatar = avatar.path;
  in.terms_text = std::string(identity::legal::kTermsText);
  in.terms_version = std::string(identity::legal::kVersion);
  in.privacy_text = std::string(identity::legal::kPrivacyText);
  in.privacy_version = std::string(identity::legal::kVersion);
  in.accepted_at = p.terms.accepted_at;
  in.language = p.language;
  in.bio = p.profile.bio;
  in.needs_expert = p.persona.needs_expert;
  in.offers_expertise = p.persona.offers_expertise;
  seeder::SeedReport report;
  try {
    report = seeder::seed_velto_identity(p.vault_path, in, *id);
  } catch (const seeder::SeedError& e) {
    fail("seed failed: {}", e.what());
  }
  // 10: the registry; a failure here does not undo a seeded vault.
  try {
    identity::registry::record(registry_key, {address, p.vault_path, p.terms.accepted_at, p.profile.display_name});
  } catch (const identity::registry::RegistryError& e) {
    std::fprintf(stderr, "velto: identity registry update failed: %s\n", e.what());
  }
  Json out = Json::object();
  out["address"] = address;
  out["publicKeyHex"] = public_key_hex;
  out["profileTypeWritten"] = report.profile_type_written;
  out["myProfileWritten"] = report.my_profile_written;
  out["identityEnvelopeWritten"] = report.identity_envelope_written;
  out["pubkeyWritten"] = report.pubkey_written;
  out["publicProfileWritten"] = report.public_profile_written;
  return out;
}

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
  const auto payload = c.args.read_record("payload", read_seed_payload);
  return seed_onboarding_identity(payload, *platform::secret_store());
});

const lib::CommandRegistrar duplicate_cmd("check_identity_duplicate", [](lib::Context& c) -> Json {
  return check_identity_duplicate(c.args.read_record("probe", read_probe));
});

Json siret_error(const identity::siret::SiretLookupError& e) { throw CommandError(e.what()); }

const lib::CommandRegistrar search_cmd("search_companies_command", [](lib::Context& c) -> Json {
  namespace s = identity::siret;
  const std::string query = c.args.text("query");
  try {
    const auto response = s::fetch_search_body(query, 10);
    Json out = Json::array();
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
    return matches.empty() ? Json(nullptr) : s::to_json(matches.front());
  } catch (const s::SiretLookupError& e) {
    return siret_error(e);
  }
});

const lib::CommandRegistrar detect_cmd("detect_user_email_native", [](lib::Context&) -> Json {
  try {
    return identity::mail_native::to_json(identity::mail_native::detect_emails_native());
  } catch (const std::exception& e) {
    fail("mail native lookup failed: {}", e.what());
  }
});

}  // namespace
}  // namespace velto::commands::onboarding
