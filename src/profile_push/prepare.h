// The profile to publish, assembled from the vault: the public profile document the
// seeding wrote (`_velto/profile.public.json`) when there is one, else the profile note
// `my-profile.md`, with the address of the identity envelope. Reads only; writes nothing,
// calls nothing, uses no key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile_push/error.h"
#include "profile_push/records.h"

namespace velto::profile_push {

struct PreparedProfilePush {
  std::string address;  // as shown (`shown_address`)
  std::string source;   // "profile.public.json" or "my-profile.md"
  PushProfileArgs args;  // `proof` always absent
};
Json to_json(const PreparedProfilePush& p);

struct ProfileFrontmatter {
  std::string display_name, specialty;  // empty when missing
};

// `{vault}/_velto/identity.signed.json` and `{vault}/my-profile.md`.
std::string envelope_path(const std::string& vault);
std::string profile_note_path(const std::string& vault);

// A path that exists and is a regular file (a link to one included).
bool is_regular_file(const std::string& path);
// The whole file as UTF-8 text; nothing, with the system's or the decoder's complaint
// in `why`, otherwise.
std::optional<std::string> read_utf8_file(const std::string& path, std::string& why);

// The envelope's address exactly as stored. Throws ProfileError: "cannot read {path}: {}.
// Run the onboarding before publishing.", "identity envelope is not valid JSON: {}",
// "identity envelope is missing address".
std::string read_envelope_address(const std::string& vault);

// The seeding stores the 64-hex local address; the relay and the front-end know the
// user by the 16-hex relay form, which is its first 16 characters. Any other text comes
// back exactly as stored.
std::string shown_address(const std::string& stored);

// Throws ProfileError with the texts of either source (the public document's faults
// never fall back to the note).
PreparedProfilePush prepare_profile_push(const std::string& vault);
// Nothing when `_velto/profile.public.json` is not a regular file (a folder of that name
// included); `envelope_address` is the stored text it is checked against.
std::optional<PreparedProfilePush> prepare_profile_push_from_public_json(const std::string& vault,
                                                                         const std::string& envelope_address);

// (frontmatter, body) as views into `text`, or nothing: "---" and a line break open it,
// the first "\n---\n" (else "\r\n---\r\n") closes it.
std::optional<std::pair<std::string_view, std::string_view>> split_markdown_frontmatter(std::string_view text);
// Throws ProfileError with the YAML reader's message (not the command's prefix).
ProfileFrontmatter read_profile_frontmatter(std::string_view yaml_text);

// The bullets of the skills sections ("## Skills", "## Compétences", "## Ce que je sais
// faire"...), in order, each with `domainId` = `specialty`.
std::vector<ExtractedSkill> extract_profile_competencies(std::string_view body, const std::string& specialty);
// The first piece between blank lines that is not a heading, bullet or bracketed
// placeholder, its line breaks turned into blanks.
std::optional<std::string> first_profile_paragraph(std::string_view body);
// The French label of one of the thirteen domain ids; any other text unchanged.
std::string domain_label(const std::string& id_or_text);

}  // namespace velto::profile_push
