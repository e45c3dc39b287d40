/*
 * Runs the onboarding seed that gives a vault its identity. The folder, any existing identity, the
 * legal acceptance, the avatar and the reused address are checked first, then the keys are loaded
 * or generated, and after that files are written. One registry key, computed from the e-mail and
 * the SIRET, serves both the check of a reused address and the final record. Errors on the way
 * stop the seed, except in the closing registry update, which is merely logged.
 */
#include "identity/onboarding.h"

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
#include "identity/registry.h"
#include "identity/seeder.h"

namespace velto::identity::onboarding {
namespace {

using json::Json;
namespace stdfs = std::filesystem;

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool is_dir(const std::string& p) {
  std::error_code ec;
  return stdfs::is_directory(p, ec);
}

// Expects a lower-case media type without parameters. An empty result makes choose_avatar fall
// back to the default avatar.
std::string avatar_extension(const std::string& media_type) {
  if (media_type == "image/png") return "png";
  if (media_type == "image/jpeg" || media_type == "image/jpg") return "jpg";
  if (media_type == "image/gif") return "gif";
  if (media_type == "image/webp") return "webp";
  if (media_type == "image/svg+xml") return "svg";
  return {};
}

// Without company data the registry key rests on the e-mail alone.
std::optional<std::string> registry_siret(const OnboardingSeedPayload& p) {
  if (!p.siret_enrichment) return std::nullopt;
  return p.siret_enrichment->siret;
}

// The steps of the seed, in the order they run.

void require_vault_folder(const OnboardingSeedPayload& p) {
  if (!is_dir(p.vault_path)) fail("seed failed: vault path does not exist or is not a directory");
}

// A vault holds one identity: a second one is refused unless it restores an address.
void refuse_existing_identity_unless_restoring(const OnboardingSeedPayload& p) {
  if (p.reuse_address) return;
  std::error_code ec;
  // The signed envelope is the marker of an identity: a vault with other content but without this
  // file is accepted.
  if (stdfs::is_regular_file(paths::join(p.vault_path, "_velto/identity.signed.json"), ec))
    fail("seed failed: identity already exists for this vault");
}

// The accepted terms must be the bundled texts of the current version.
void check_legal_acceptance(const OnboardingTermsPayload& terms) {
  // Both documents are held to the same version constant, so they have to change version together.
  if (terms.terms_version != legal::kVersion || terms.privacy_version != legal::kVersion)
    fail("seed failed: unsupported legal document version");
  // An exact comparison: one different space or line ending refuses the seed. seed_input relies on
  // it when it stores the bundled texts as the accepted ones.
  if (terms.terms_canonical_text != legal::kTermsText || terms.privacy_canonical_text != legal::kPrivacyText)
    fail("seed failed: legal document payload does not match bundled terms");
  // The parsed time is dropped; the string itself goes on to the seeder and the registry.
  if (!time::parse_rfc3339(terms.accepted_at)) fail("seed failed: invalid terms acceptance timestamp");
}

// A restored address must be the one the registry holds for this email and SIRET.
void check_reused_address_is_registered(const OnboardingSeedPayload& p, const std::string& registry_key) {
  if (!p.reuse_address) return;
  std::optional<registry::RegistryEntry> entry;
  try {
    entry = registry::lookup(registry_key);
  } catch (const registry::RegistryError& e) {
    throw CommandError(e.what());
  }
  // Also reached when there is no registry file yet, since lookup returns nothing in both cases.
  if (!entry) fail("seed failed: reuse address was not found for this email/SIRET");
  if (entry->address != *p.reuse_address) fail("seed failed: reuse address does not match this email/SIRET");
}

// The reused address's keys from the keychain, or a new identity stored there.
Identity restore_or_generate_identity(const OnboardingSeedPayload& p, platform::SecretStore& store) {
  std::optional<Identity> id;
  if (p.reuse_address) {
    try {
      id = keychain::load(store, *p.reuse_address);
    } catch (const keychain::KeychainError& e) {
      fail("identity restore failed: {}", e.what());
    }
    // An empty result means that the registry knows the address but the keychain holds no keys for
    // it; a failing keychain throws and is reported above.
    if (!id)
      fail("identity restore failed: no Keychain entry found for address {}; the registry may be stale",
           *p.reuse_address);
  } else {
    try {
      id = keychain::generate_and_store(store);
    } catch (const keychain::KeychainError& e) {
      fail("identity generation failed: {}", e.what());
    }
  }
  // Each branch has either set id or failed by now, so the dereference has a value.
  return std::move(*id);
}

void write_avatar(const std::string& vault_path, const AvatarChoice& avatar) {
  // No bytes means the default avatar: nothing is written, though its path still goes into the
  // seed input.
  if (!avatar.bytes) return;
  // The seeder helpers return an error when they fail and nothing on success, so a true condition
  // here is the failure case.
  if (auto ec = seeder::create_vault_folder(vault_path, "_velto/assets"))
    fail("avatar write failed: {}", fs::error_text(*ec));
  if (auto ec = seeder::write_atomic_no_link(paths::join(vault_path, avatar.path), *avatar.bytes))
    fail("avatar write failed: {}", fs::error_text(*ec));
}

// Gathers payload, avatar and identity into the seeder's input. Without company data or scan
// insights, the matching fields keep their defaults.
seeder::SeedInput seed_input(const OnboardingSeedPayload& p, const AvatarChoice& avatar, const Identity& id) {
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
  in.address = id.address();
  in.public_key_hex = id.public_key_hex();
  in.display_name = p.profile.display_name;
  in.email = p.profile.email;
  in.country = p.profile.country;
  in.specialty = p.profile.specialty;
  in.avatar = avatar.path;
  in.terms_text = std::string(legal::kTermsText);
  in.terms_version = std::string(legal::kVersion);
  in.privacy_text = std::string(legal::kPrivacyText);
  in.privacy_version = std::string(legal::kVersion);
  in.accepted_at = p.terms.accepted_at;
  in.language = p.language;
  in.bio = p.profile.bio;
  in.needs_expert = p.persona.needs_expert;
  in.offers_expertise = p.persona.offers_expertise;
  return in;
}

seeder::SeedReport seed_vault_identity_files(const OnboardingSeedPayload& p, const AvatarChoice& avatar,
                                             const Identity& id) {
  try {
    return seeder::seed_velto_identity(p.vault_path, seed_input(p, avatar, id), id);
  } catch (const seeder::SeedError& e) {
    fail("seed failed: {}", e.what());
  }
}

// A failure here does not undo a seeded vault: it is reported and the seed succeeds.
void record_in_registry(const OnboardingSeedPayload& p, const std::string& registry_key, const std::string& address) {
  try {
    // Runs after the vault is seeded, so a new entry points at a finished vault. On a restore the
    // key is the same and the entry is replaced, which moves its workspace path to the current
    // vault.
    registry::record(registry_key, {address, p.vault_path, p.terms.accepted_at, p.profile.display_name});
  } catch (const registry::RegistryError& e) {
    std::fprintf(stderr, "velto: identity registry update failed: %s\n", e.what());
  }
}

Json seed_answer(const std::string& address, const std::string& public_key_hex, const seeder::SeedReport& report) {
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

}  // namespace

// Splits the data URL by hand and answers with the default avatar for anything unusable: no
// "data:" prefix, no base64, bad encoding or an unknown type. Size is the one cause of an error.
AvatarChoice choose_avatar(const std::string& url) {
  const AvatarChoice fallback{"_velto/assets/avatar.svg", std::nullopt};
  if (text::trim(url).empty() || url.size() < 5 || url.compare(0, 5, "data:") != 0) return fallback;
  // The search starts after "data:". In "data:image/png;base64,AAAA" the header becomes
  // "image/png;base64" and the payload "AAAA".
  const auto comma = url.find(',', 5);
  if (comma == std::string::npos) return fallback;
  const std::string header = url.substr(5, comma - 5);
  // ";base64" has 7 characters, the same 7 that are cut off below to leave the media type.
  if (header.size() < 7 || !text::ends_with(header, ";base64")) return fallback;
  // Four characters decode to at most three bytes. An image of exactly 5,242,880 bytes takes
  // 6,990,508 characters, estimated at 5,242,881 bytes; the extra 3 in the test keeps that
  // rounding from refusing it.
  const std::string payload = url.substr(comma + 1);
  // Base64 grows data by a third: refuse before decoding anything far too large.
  if (payload.size() / 4 * 3 > kMaxAvatarBytes + 3)
    fail("avatar write failed: the avatar image is larger than {} MiB", kMaxAvatarBytes >> 20);
  auto bytes = encoding::unbase64(payload);
  if (!bytes) return fallback;
  // The exact check: an image one byte over the limit gets the same estimate as one at the limit
  // and is caught here.
  if (bytes->size() > kMaxAvatarBytes)
    fail("avatar write failed: the avatar image is larger than {} MiB", kMaxAvatarBytes >> 20);
  // "image/PNG;base64" becomes "image/png" and then "png". A header with further parameters
  // matches no type.
  const std::string ext = avatar_extension(text::ascii_lower(header.substr(0, header.size() - 7)));
  if (ext.empty()) return fallback;  // only images are stored as the avatar
  return {"_velto/assets/avatar." + ext, std::move(bytes)};
}

Json seed_onboarding_identity(const OnboardingSeedPayload& p, platform::SecretStore& store) {
  require_vault_folder(p);
  refuse_existing_identity_unless_restoring(p);
  check_legal_acceptance(p.terms);
  // The avatar is checked before any key exists, so an oversized image costs nothing.
  const AvatarChoice avatar = choose_avatar(p.profile.avatar_data_url);
  // Computed once, so the entry recorded at the end sits under the key that was looked up.
  const std::string registry_key = registry::compute_identity_hash(registry_siret(p), p.profile.email);
  // Comes before the keychain is asked, so a wrong address is refused without touching any keys.
  check_reused_address_is_registered(p, registry_key);
  const Identity id = restore_or_generate_identity(p, store);
  // The folder may have gone while the keychain was asked.
  require_vault_folder(p);
  write_avatar(p.vault_path, avatar);
  const seeder::SeedReport report = seed_vault_identity_files(p, avatar, id);
  record_in_registry(p, registry_key, id.address());
  return seed_answer(id.address(), id.public_key_hex(), report);
}

}  // namespace velto::identity::onboarding
