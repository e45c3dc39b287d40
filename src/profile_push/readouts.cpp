/*
 * Reads who a vault belongs to from two files, the identity envelope and the profile note. The two
 * readers differ in strictness: read_velto_address throws when an existing envelope holds no
 * address, while the summary leaves that member empty and goes on. A missing envelope is an error
 * for neither.
 */
#include "profile_push/readouts.h"

#include <fmt/format.h>

#include "core/fs.h"
#include "core/text.h"
#include "identity/envelope.h"
#include "profile_push/prepare.h"

namespace velto::profile_push {
namespace {

std::optional<std::string> display_name_of_note(const std::string& path) {
  if (!is_regular_file(path)) return std::nullopt;
  std::string why;
  const auto note = read_utf8_file(path, why);
  if (!note) return std::nullopt;
  auto parts = split_markdown_frontmatter(*note);
  if (!parts) return std::nullopt;
  try {
    // Trimmed before the test for emptiness, so "  Jo " gives "Jo" and a name of blanks counts as
    // none.
    std::string name = text::trim(read_profile_frontmatter(parts->first).display_name);
    if (!name.empty()) return name;
  } catch (const ProfileError&) {
  }
  return std::nullopt;
}

}  // namespace

Json to_json(const IdentitySummary& s) {
  Json j = Json::object();
  j["address"] = json::opt(s.address);
  j["displayName"] = json::opt(s.display_name);
  j["publicKeyHex"] = json::opt(s.public_key_hex);
  return j;
}

std::optional<std::string> read_velto_address(const std::string& vault) {
  // A folder under that name also counts as no envelope.
  if (!is_regular_file(envelope_path(vault))) return std::nullopt;
  return shown_address(read_envelope_address(vault));
}

IdentitySummary read_velto_identity_summary(const std::string& vault) {
  IdentitySummary s;
  const std::string path = envelope_path(vault);
  if (is_regular_file(path)) {
    std::error_code ec;
    const std::string bytes = fs::read_file(path, ec);
    if (ec) throw ProfileError(fmt::format("cannot read identity envelope: {}", fs::error_text(ec)));
    Json doc;
    try {
      doc = json::parse(bytes);
    } catch (const json::ParseError& e) {
      throw ProfileError(fmt::format("identity envelope is not valid JSON: {}", e.what()));
    }
    if (auto address = identity::envelope::stored_address(doc)) s.address = shown_address(*address);
    // Looked up at the top level only: a key nested under `unsigned` is not found, although an
    // address there is.
    s.public_key_hex = json::string_member(doc, "public_key_hex");
  }
  s.display_name = display_name_of_note(profile_note_path(vault));
  return s;
}

}  // namespace velto::profile_push
