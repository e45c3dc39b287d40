// What the vault identity seeding receives (filled by the onboarding seed command) and
// what it reports, and the two helpers its file builders share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velto::identity::seeder {

struct SeedCompany {
  std::string siret, siren;
  std::optional<std::string> raison_sociale, dirigeant_name, ape, address;
};

struct SeedDomain {
  std::string id, short_label;
};

struct SeedSkill {
  std::string name, summary, domain_id, problem_treated;
  std::vector<std::string> when_to_engage, approach, deliverables, supporting_services, tools_used;
  std::string proof;
};

struct SeedDiagnosticItem {
  std::string extract, guarantee_missing;
  std::optional<std::string> date_iso, project_hint;
};

struct SeedInput {
  std::optional<SeedCompany> company;
  std::vector<SeedDomain> domains;
  std::vector<SeedSkill> skills;
  std::vector<std::string> strengths, watchouts;
  std::vector<SeedDiagnosticItem> diagnostic_items;
  std::string address, public_key_hex;
  std::string display_name, email, country, specialty, avatar;
  std::string terms_text, terms_version, privacy_text, privacy_version;
  std::string accepted_at, language, bio;
  bool needs_expert = false, offers_expertise = false;
};

struct SeedReport {
  std::uint32_t recommendations_written = 0;
  bool profile_type_written = false, mission_type_written = false, recommendation_type_written = false;
  bool my_profile_written = false;
  bool identity_envelope_written = false, pubkey_written = false, public_profile_written = false;
};

// Replaces the file atomically and durably (temporary file in the same folder, fsync,
// rename); the old file is intact on failure.
std::optional<std::error_code> write_atomic(const std::string& path, std::string_view bytes);
// The same, refused (ELOOP) when a symbolic link is at the path.
std::optional<std::error_code> write_atomic_no_link(const std::string& path, std::string_view bytes);
// Creates the folder `relative` ("_velto/assets") below the vault, one level at a time.
// A level that is a symbolic link may lead to a folder inside the vault; one that leads
// out of it (or nowhere) is refused with ELOOP, as a link at a file's place is, and
// nothing is created through it.
std::optional<std::error_code> create_vault_folder(const std::string& vault, std::string_view relative);

// The text to write after a frontmatter key: bare when YAML reads it back as the same
// string, else double-quoted with \\, \", \n, \r, \t and other control characters
// escaped. The empty text stays empty.
std::string yaml_escape(std::string_view text);

}  // namespace velto::identity::seeder
