#include "identity/seeder.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/fs.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/text.h"
#include "identity/envelope.h"
#include "identity/public_profile.h"
#include "identity/recommendations.h"

namespace velto::identity::seeder {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kBioPlaceholder =
    "[Bio to be filled in. Run the AI scan to draft this section automatically.]";
constexpr std::string_view kSkillsPlaceholder = "- (à compléter après le premier scan ou à la main)";

std::string message_of(SeedError::Kind kind, const std::string& detail) {
  switch (kind) {
    case SeedError::Kind::VaultMissing: return "vault path does not exist or is not a directory";
    case SeedError::Kind::Io: return "i/o error while seeding: " + detail;
    case SeedError::Kind::Serialise: return "could not serialise identity envelope: " + detail;
  }
  return detail;
}

[[noreturn]] void io_fail(const std::error_code& ec) { throw SeedError(SeedError::Kind::Io, fs::error_text(ec)); }

void check(std::optional<std::error_code> ec) {
  if (ec) io_fail(*ec);
}

std::mutex& identity_write_lock() {
  static std::mutex m;
  return m;
}

bool is_dir(const std::string& path) {
  std::error_code ec;
  return stdfs::is_directory(path, ec);
}

// True when the file system has nothing at the path (its metadata cannot be read).
bool absent(const std::string& path) {
  std::error_code ec;
  const auto st = stdfs::symlink_status(path, ec);
  return ec || st.type() == stdfs::file_type::not_found;
}

std::string_view body_of(std::string_view text) {
  std::string_view rest;
  if (text.substr(0, 5) == "---\r\n")
    rest = text.substr(5);
  else if (text.substr(0, 4) == "---\n")
    rest = text.substr(4);
  else
    return text;
  auto pos = rest.find("\n---\n");
  if (pos != std::string_view::npos) return rest.substr(pos + 5);
  pos = rest.find("\r\n---\r\n");
  if (pos != std::string_view::npos) return rest.substr(pos + 7);
  return text;
}

}  // namespace

SeedError::SeedError(Kind k, const std::string& detail) : std::runtime_error(message_of(k, detail)), kind(k) {}

std::string profile_type_note() {
  return std::string(
             "---\ntype: Type\n_icon: user-check\n_color: \"#155DFF\"\n_order: 1\n---\n\n# Profile\n\nThe note "
             "describing the user themselves on Velto. The single Profile note in this workspace is published on ") +
         kPublicWebHost + " when the user explicitly chooses to deploy it.\n";
}

std::string mission_type_note() {
  return "---\ntype: Type\n_icon: rocket\n_color: \"#E53E3E\"\n_order: 2\n_list_properties_display:\n- "
         "payment_status\n- due_date\n- price_eur\n_sort: due_date:asc\n---\n\n# Mission\n\nA demande received "
         "through Velto (or recorded manually) that you commit to deliver. Mission notes carry the brief, the "
         "agreed scope, and the certified output once the work is signed off.\n";
}

std::string recommendation_type_note() {
  return "---\ntype: Type\n_icon: tag\n_color: \"#D9730D\"\n_order: 3\n---\n\n# Recommendation\n\nAn item "
         "produced by the onboarding scan that flags a moment where a human guarantee would have changed the "
         "outcome. Each recommendation can be turned into a mission via the Find Expert deep link.\n";
}

std::string my_profile_note(const SeedInput& in) {
  auto b = [](bool v) { return v ? "true" : "false"; };
  std::string t = "---\ntype: Profile\n";
  t += "address: " + in.address + "\n";
  t += "display_name: " + yaml_escape(in.display_name) + "\n";
  t += "specialty: " + yaml_escape(in.specialty) + "\n";
  t += "country: " + yaml_escape(in.country) + "\n";
  t += "language: " + yaml_escape(in.language) + "\n";
  t += "avatar: " + yaml_escape(in.avatar) + "\n";
  t += std::string("persona_demandeur: ") + b(in.needs_expert) + "\n";
  t += std::string("persona_expert: ") + b(in.offers_expertise) + "\n";
  t += "a2a_enabled: true\n";
  t += "last_updated_at: " + in.accepted_at + "\n";
  t += "deployed_at: null\nlast_pushed_hash: null\n";
  t += "---\n\n";
  t += "# " + in.display_name + "\n\n";
  const std::string bio = text::trim(in.bio);
  t += (bio.empty() ? std::string(kBioPlaceholder) : bio) + "\n\n";
  if (!in.domains.empty()) {
    t += "## Domaines\n\n";
    for (const auto& d : in.domains) {
      const std::string label = text::trim(d.short_label);
      if (!label.empty()) t += "- " + label + "\n";
    }
    t += "\n";
  }
  t += "## Ce que je sais faire\n\n";
  if (!in.skills.empty()) {
    for (const auto& s : in.skills) {
      const std::string name = text::trim(s.name);
      if (name.empty()) continue;
      t += "- **" + name + "**";
      const std::string summary = text::trim(s.summary);
      if (!summary.empty()) t += " \u2014 " + summary;
      t += "\n";
    }
    t += "\n";
  } else {
    t += std::string(kSkillsPlaceholder) + "\n\n";
  }
  auto list = [&t](const char* heading, const std::vector<std::string>& items) {
    if (items.empty()) return;
    t += heading;
    for (const auto& i : items) {
      const std::string v = text::trim(i);
      if (!v.empty()) t += "- " + v + "\n";
    }
    t += "\n";
  };
  list("## Forces\n\n", in.strengths);
  list("## Points de vigilance\n\n", in.watchouts);
  return t;
}

bool my_profile_is_placeholder(std::string_view text_in) {
  const std::string_view body = body_of(text_in);
  std::vector<std::string> content;
  for (const auto& line : text::split(body, '\n')) {
    std::string l = text::trim(line);
    if (!l.empty() && l.front() != '#') content.push_back(std::move(l));
  }
  if (content.empty()) return text::trim(body).empty();
  for (const auto& l : content)
    if (l != kBioPlaceholder && l != kSkillsPlaceholder) return false;
  return true;
}

SeedReport seed_velto_identity(const std::string& vault, const SeedInput& in, const Identity& identity) {
  std::lock_guard lock(identity_write_lock());
  if (!is_dir(vault)) throw SeedError(SeedError::Kind::VaultMissing, "");
  SeedReport report;

  struct TypeNote {
    const char* name;
    std::string (*text)();
    bool SeedReport::*flag;
  };
  for (const TypeNote& n : {TypeNote{"profile.md", profile_type_note, &SeedReport::profile_type_written},
                            TypeNote{"mission.md", mission_type_note, &SeedReport::mission_type_written},
                            TypeNote{"recommendation.md", recommendation_type_note,
                                     &SeedReport::recommendation_type_written}}) {
    const std::string path = paths::join(vault, n.name);
    if (!absent(path)) continue;
    check(write_atomic_no_link(path, n.text()));
    report.*n.flag = true;
  }

  const std::string my_profile = paths::join(vault, "my-profile.md");
  bool write_profile = false;
  if (absent(my_profile)) {
    write_profile = true;
  } else {
    std::error_code ec;
    if (stdfs::is_regular_file(my_profile, ec)) {
      std::string text = fs::read_file(my_profile, ec);
      if (ec) io_fail(ec);
      if (!text::is_valid_utf8(text)) throw SeedError(SeedError::Kind::Io, "stream did not contain valid UTF-8");
      write_profile = my_profile_is_placeholder(text);
    }
  }
  if (write_profile) {
    check(write_atomic_no_link(my_profile, my_profile_note(in)));
    report.my_profile_written = true;
  }

  const std::string velto_dir = paths::join(vault, "_velto");
  check(create_vault_folder(vault, "_velto"));

  const std::string envelope_path = paths::join(velto_dir, "identity.signed.json");
  std::optional<std::string> previous_hash;
  {
    std::error_code ec;
    if (stdfs::is_regular_file(envelope_path, ec)) {
      const std::string bytes = fs::read_file(envelope_path, ec);
      if (ec) io_fail(ec);
      previous_hash = "sha256:" + envelope::canonical_hash_bytes(bytes);
    }
  }
  std::string envelope_text, profile_text;
  try {
    envelope_text = json::dump_pretty(envelope::build_envelope(in, identity, previous_hash));
  } catch (const json::Json::exception& e) {
    throw SeedError(SeedError::Kind::Serialise, e.what());
  }
  check(write_atomic(envelope_path, envelope_text));
  report.identity_envelope_written = true;

  check(write_atomic_no_link(paths::join(velto_dir, "pubkey.ed25519"), in.public_key_hex + "\n"));
  report.pubkey_written = true;

  try {
    profile_text = json::dump_pretty(public_profile::build_public_profile(in));
  } catch (const json::Json::exception& e) {
    throw SeedError(SeedError::Kind::Serialise, e.what());
  }
  check(write_atomic(paths::join(velto_dir, "profile.public.json"), profile_text));
  report.public_profile_written = true;

  try {
    report.recommendations_written = recommendations::write_recommendations(vault, in.diagnostic_items);
  } catch (const std::system_error& e) {
    io_fail(e.code());
  }
  return report;
}

}  // namespace velto::identity::seeder
