/*
 * Builds the arguments of a profile push from files in a vault, through free functions that share
 * no state. prepare_profile_push takes the stored address from the identity envelope first, then
 * tries the public JSON document, and turns to the Markdown note when that document is not a
 * regular file. The JSON goes through record readers into plain structs; the note is split into
 * frontmatter and body, and the body is scanned for skills and a headline. Both ways end in the
 * same PreparedProfilePush, and bad input surfaces as a ProfileError.
 */
#include "profile_push/prepare.h"

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/yaml.h"
#include "identity/envelope.h"

namespace velto::profile_push {
namespace {

using json::RecordReader;
// Lets a record also be written as an array in field order with trailing fields left off: `["S",
// "sum"]` reads as a service with a name and a summary.
constexpr auto kShort = RecordReader::Arrays::MayEndShort;
constexpr std::string_view kDefaultHeadline = "Profil professionnel supervisé avec Velto.";
constexpr std::string_view kDefaultProjectLabel = "Profil Velto";

// read_service fills this by position, so adding or moving a field here means changing its
// initializer as well.
struct PublicProfileService {
  std::string name, summary, domain_id, problem_treated;
  std::vector<std::string> when_to_engage, approach, deliverables, supporting_services, tools_used;
  std::string proof;
};

struct PublicProfileDocument {
  std::string address, display_name, bio, role, project_label;
  std::vector<PublicProfileService> services;
};

// `name` is the one required field: a service without it makes the whole document invalid, while
// the other fields become empty when absent.
PublicProfileService read_service(const Json& v) {
  // The order of this list matters for the array form, where a value is matched to its field by
  // position.
  RecordReader r(v, "PublicProfileService",
                 {{"name"}, {"summary"}, {"domainId"}, {"problemTreated"}, {"whenToEngage"}, {"approach"},
                  {"deliverables"}, {"supportingServices"}, {"toolsUsed"}, {"proof"}},
                 kShort);
  return {r.req_string("name"),
          r.string_or_empty("summary"),
          r.string_or_empty("domainId"),
          r.string_or_empty("problemTreated"),
          r.strings_or_empty("whenToEngage"),
          r.strings_or_empty("approach"),
          r.strings_or_empty("deliverables"),
          r.strings_or_empty("supportingServices"),
          r.strings_or_empty("toolsUsed"),
          r.string_or_empty("proof")};
}

// No field is required at this stage. A missing displayName becomes an empty string, which the
// caller then reports in its own words.
PublicProfileDocument read_document(const Json& v) {
  RecordReader r(v, "PublicProfileDocument",
                 {{"address"}, {"displayName"}, {"bio"}, {"role"}, {"projectLabel"}, {"services"}}, kShort);
  PublicProfileDocument d{r.string_or_empty("address"), r.string_or_empty("displayName"), r.string_or_empty("bio"),
                          r.string_or_empty("role"), r.string_or_empty("projectLabel"), {}};
  // An absent list leaves `services` empty, which later ends as "no publishable services"; a value
  // of another type is refused here, before the loop.
  if (const Json* list = r.if_present("services")) {
    if (!list->is_array()) json::type_mismatch(*list, "a sequence");
    for (const Json& e : *list) d.services.push_back(read_service(e));
  }
  return d;
}

// Expects a heading already trimmed and lowered, and compares it whole: "skills" matches, "my
// skills" does not.
bool skills_heading(std::string_view heading) {
  // Accents are not folded, so "competences" and "compétences" both need an entry.
  static constexpr std::array<std::string_view, 5> kHeadings = {"skills", "competences", "compétences",
                                                                 "what i can do", "ce que je sais faire"};
  for (auto h : kHeadings)
    if (heading == h) return true;
  return false;
}

// One bullet of a skills section (`t` trimmed and beginning "- "), or nothing.
std::optional<ExtractedSkill> skill_of_bullet(std::string_view t, const std::string& specialty) {
  // Repeated markers are peeled off together, so "- - doubled H" gives "doubled H".
  std::string_view rest = t;
  while (text::starts_with(rest, "- ")) rest.remove_prefix(2);
  // The seeded placeholder counts wherever it stands in the bullet, and its closing bracket is not
  // needed.
  if (rest.find("[Skills to be filled") != std::string_view::npos) return std::nullopt;
  ExtractedSkill s;
  // The bold form must follow the marker directly. With two blanks, as in "-  **K** two blanks",
  // the text still begins with a blank here and is taken as a plain name, asterisks included.
  if (text::starts_with(rest, "**")) {
    std::string_view after = rest.substr(2);
    const auto close = after.find("**");
    // A bold name that is not closed drops the bullet instead of guessing where the name ends.
    if (close == std::string_view::npos) return std::nullopt;
    s.name = text::trim(after.substr(0, close));
    if (s.name.empty()) return std::nullopt;
    // Separators between name and summary are stripped, em dashes before hyphens; U+2014 takes
    // three bytes in UTF-8, hence the 3. Other marks stay: "**C**: colon" keeps ": colon" as its
    // summary.
    std::string_view summary = text::trim_view(after.substr(close + 2));
    while (text::starts_with(summary, "\u2014")) summary.remove_prefix(3);
    while (text::starts_with(summary, "-")) summary.remove_prefix(1);
    s.summary = text::trim(summary);
  } else {
    s.name = text::trim(rest);
    // A leading bracket marks a task box or placeholder, such as "[ ] task". The empty test has to
    // come first, since front() needs a character.
    if (s.name.empty() || s.name.front() == '[') return std::nullopt;
  }
  // A bullet carries no domain of its own, so it takes the specialty of the whole note.
  s.domain_id = specialty;
  return s;
}

std::string yaml_message(std::string message) {
  // The YAML layer names a repeated key its own way; the record readers' wording is
  // what the rest of the profile messages use.
  constexpr std::string_view kDuplicate = "duplicate entry with key \"";
  // The prefix test guarantees that back() has a character to read. For the key display_name the
  // message has 39 characters: 26 of prefix, 12 of key and the closing quote, so 39 - 26 - 1 = 12
  // are kept.
  if (text::starts_with(message, kDuplicate) && message.back() == '"')
    return fmt::format("duplicate field `{}`", std::string_view(message).substr(kDuplicate.size(),
                                                                                message.size() - kDuplicate.size() - 1));
  return message;
}

// Gives an empty string for a missing field, leaving it to prepare_profile_push to decide which
// fields are mandatory and to word the complaint.
std::string frontmatter_text(const RecordReader& r, std::string_view field) {
  const Json* v = r.get(field);  // null (a key without a value) reads as missing
  return v ? json::as_string(*v) : std::string();
}

}  // namespace

bool is_regular_file(const std::string& path) {
  if (fs::check_path(path)) return false;  // the system would see another path
  // The error_code overload reports failure without throwing, so a path that cannot be examined
  // reads as "not a regular file".
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);  // follows a link
}

// `why` is written on failure and left alone on success, so callers look at it after an empty
// result.
std::optional<std::string> read_utf8_file(const std::string& path, std::string& why) {
  std::error_code ec;
  std::string bytes = fs::read_file(path, ec);
  if (ec) {
    why = fs::error_text(ec);
    return std::nullopt;
  }
  if (!text::is_valid_utf8(bytes)) {
    why = "stream did not contain valid UTF-8";
    return std::nullopt;
  }
  return bytes;
}

// Keys go in as address, source, args; the test compares the dumped text whole, so the order
// counts.
Json to_json(const PreparedProfilePush& p) {
  Json j = Json::object();
  j["address"] = p.address;
  j["source"] = p.source;
  j["args"] = to_json(p.args);
  return j;
}

std::string envelope_path(const std::string& vault) {
  return paths::join(paths::join(vault, "_velto"), "identity.signed.json");
}
std::string profile_note_path(const std::string& vault) { return paths::join(vault, "my-profile.md"); }

// Each way to fail has its own text: an unreadable file, bytes that are not JSON, and JSON without
// a usable address. The result is not shortened, because the public document is compared with the
// full form.
std::string read_envelope_address(const std::string& vault) {
  const std::string path = envelope_path(vault);
  std::error_code ec;
  const std::string bytes = fs::read_file(path, ec);
  if (ec)
    throw ProfileError(
        fmt::format("cannot read {}: {}. Run the onboarding before publishing.", path, fs::error_text(ec)));
  Json doc;
  try {
    doc = json::parse(bytes);
  } catch (const json::ParseError& e) {
    throw ProfileError(fmt::format("identity envelope is not valid JSON: {}", e.what()));
  }
  auto address = identity::envelope::stored_address(doc);
  if (!address) throw ProfileError("identity envelope is missing address");
  return *address;
}

// Shortening needs exactly 64 characters, all digits or lowercase a to f. A 64-character text with
// one uppercase letter comes back whole.
std::string shown_address(const std::string& stored) {
  if (stored.size() != 64) return stored;
  for (char c : stored)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return stored;
  return stored.substr(0, 16);
}

// An empty result means the document is not there, and is the sole case in which the caller goes
// on to the note. Once the file exists, faults throw, checked in the order content, displayName,
// services, address.
std::optional<PreparedProfilePush> prepare_profile_push_from_public_json(const std::string& vault,
                                                                         const std::string& envelope_address) {
  const std::string path = paths::join(paths::join(vault, "_velto"), "profile.public.json");
  if (!is_regular_file(path)) return std::nullopt;
  std::string why;
  auto content = read_utf8_file(path, why);
  if (!content) throw ProfileError(fmt::format("cannot read {}: {}", path, why));
  PublicProfileDocument doc;
  try {
    // Syntax errors, repeated keys and wrong types all surface from this call, so they share one
    // prefix.
    doc = json::read_text(*content, read_document);
  } catch (const std::runtime_error& e) {  // the parser's or the reader's message
    throw ProfileError(fmt::format("profile.public.json is invalid: {}", e.what()));
  }

  // The address is shortened for the output alone; the comparison further down uses the stored
  // form.
  PreparedProfilePush out{shown_address(envelope_address), "profile.public.json", {}};
  PushProfileArgs& a = out.args;
  a.display_name = text::trim(doc.display_name);
  if (a.display_name.empty()) throw ProfileError("profile.public.json is missing displayName");
  // The loop takes services by non-const reference because it moves their fields out; afterwards
  // `doc.services` holds leftovers and must not be read.
  for (auto& s : doc.services) {
    std::string name = text::trim(s.name);
    // A name of blanks skips that service without an error, unlike an absent name, which has
    // already failed the read.
    if (name.empty()) continue;
    ExtractedSkill k;
    k.name = std::move(name);
    k.summary = std::move(s.summary);
    k.domain_id = std::move(s.domain_id);
    k.problem_treated = std::move(s.problem_treated);
    k.when_to_engage = std::move(s.when_to_engage);
    k.approach = std::move(s.approach);
    k.deliverables = std::move(s.deliverables);
    k.supporting_services = std::move(s.supporting_services);
    k.tools_used = std::move(s.tools_used);
    k.proof = std::move(s.proof);
    a.competencies.push_back(std::move(k));
  }
  if (a.competencies.empty()) throw ProfileError("profile.public.json has no publishable services");
  const std::string doc_address = text::trim(doc.address);
  // A blank address in the document skips the comparison. Otherwise it must equal the stored text,
  // letter case included, so the 16-character form does not match a 64-character envelope address.
  if (!doc_address.empty() && doc_address != envelope_address)
    throw ProfileError("profile.public.json address does not match identity envelope");

  a.vault_path = vault;
  const std::string role = text::trim(doc.role);
  // A blank role falls back to the domain of the first service kept, not the first one listed:
  // with services " " and "T" in health-care, the role is "Santé, soin". front() relies on the
  // emptiness check above.
  a.role = domain_label(role.empty() ? a.competencies.front().domain_id : role);
  a.progression_headline = doc.bio;
  // Trimming merely decides whether the label is blank; a label that is not blank is passed on
  // with its outer blanks.
  a.project_label = text::trim(doc.project_label).empty() ? std::string(kDefaultProjectLabel) : doc.project_label;
  return out;
}

PreparedProfilePush prepare_profile_push(const std::string& vault) {
  // Read before either source, so a vault without a usable envelope fails on that first, whatever
  // else it holds.
  const std::string address = read_envelope_address(vault);
  if (auto from_document = prepare_profile_push_from_public_json(vault, address)) return std::move(*from_document);

  std::string why;
  auto note = read_utf8_file(profile_note_path(vault), why);
  if (!note) throw ProfileError(fmt::format("cannot read my-profile.md: {}", why));
  // `parts` holds views into `*note`, so the note must stay alive and unchanged until the headline
  // has been taken.
  auto parts = split_markdown_frontmatter(*note);
  if (!parts) throw ProfileError("my-profile.md is missing frontmatter");
  ProfileFrontmatter fm;
  try {
    fm = read_profile_frontmatter(parts->first);
  } catch (const ProfileError& e) {
    // Rethrown to add the file name, which the inner message leaves out.
    throw ProfileError(fmt::format("my-profile.md frontmatter is invalid: {}", e.what()));
  }
  const std::string name = text::trim(fm.display_name), specialty = text::trim(fm.specialty);
  if (name.empty()) throw ProfileError("my-profile.md is missing display_name");
  if (specialty.empty()) throw ProfileError("my-profile.md is missing specialty");
  auto competencies = extract_profile_competencies(parts->second, specialty);
  if (competencies.empty()) throw ProfileError("Add at least one skill to my-profile.md before publishing.");

  PreparedProfilePush out{shown_address(address), "my-profile.md", {}};
  PushProfileArgs& a = out.args;
  a.vault_path = vault;
  a.display_name = name;
  a.role = domain_label(specialty);
  a.progression_headline = first_profile_paragraph(parts->second).value_or(std::string(kDefaultHeadline));
  a.project_label = kDefaultProjectLabel;
  a.competencies = std::move(competencies);
  return out;
}

std::optional<std::pair<std::string_view, std::string_view>> split_markdown_frontmatter(std::string_view text) {
  if (!text::starts_with(text, "---")) return std::nullopt;
  std::size_t start;
  // The first three characters are known to exist, so substr(3) stays in range even for a bare
  // "---". A fourth dash is refused, as a line break must follow directly.
  if (text.substr(3, 2) == "\r\n")
    start = 5;
  else if (text.substr(3, 1) == "\n")
    start = 4;
  else
    return std::nullopt;
  const std::string_view rest = text.substr(start);
  // The closer includes the break before it, and the opening line's break is already consumed:
  // "---\n---\n" has no closer, while "---\n\n---\n" has an empty frontmatter. A final "---"
  // without a line break does not close either.
  for (std::string_view close : {std::string_view("\n---\n"), std::string_view("\r\n---\r\n")}) {
    const auto at = rest.find(close);
    if (at != std::string_view::npos) return std::pair{rest.substr(0, at), rest.substr(at + close.size())};
  }
  return std::nullopt;
}

ProfileFrontmatter read_profile_frontmatter(std::string_view yaml_text) {
  std::string error;
  auto doc = yaml::parse(yaml_text, &error);
  if (!doc) throw ProfileError(yaml_message(std::move(error)));
  if (doc->is_null()) return {};  // an empty frontmatter
  try {
    // Arrays can stand for records with this reader, so a YAML list such as `- a`, `- b` is turned
    // away before it gets there.
    if (!doc->is_object()) json::type_mismatch(*doc, "struct ProfileFrontmatter");
    RecordReader r(*doc, "ProfileFrontmatter", {{"display_name"}, {"specialty"}}, RecordReader::Arrays::Exact);
    return {frontmatter_text(r, "display_name"), frontmatter_text(r, "specialty")};
  } catch (const json::DecodeError& e) {
    throw ProfileError(e.what());
  }
}

std::vector<ExtractedSkill> extract_profile_competencies(std::string_view body, const std::string& specialty) {
  std::vector<ExtractedSkill> out;
  bool inside = false;
  std::size_t pos = 0;
  // `<=` lets the last line through with or without a final break. For "- N", size 3, `end`
  // becomes 3 and `pos` 4, which ends the loop.
  while (pos <= body.size()) {
    auto end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view t = text::trim_view(line);
    // Level-two headings alone open or close a section. "### Sub" leaves `inside` as it was, and
    // "##Skills" without a blank is no heading.
    if (t.size() >= 3 && text::starts_with(t, "## ")) {
      std::string_view heading = t;
      while (!heading.empty() && heading.front() == '#') heading.remove_prefix(1);
      inside = skills_heading(text::ascii_lower(text::trim_view(heading)));
      continue;
    }
    // `t` is trimmed, so indented bullets count like the others; "* " and "1. " items do not.
    if (!inside || !text::starts_with(t, "- ")) continue;
    if (auto skill = skill_of_bullet(t, specialty)) out.push_back(std::move(*skill));
  }
  return out;
}

std::optional<std::string> first_profile_paragraph(std::string_view body) {
  std::size_t pos = 0;
  while (pos <= body.size()) {
    auto end = body.find("\n\n", pos);
    if (end == std::string_view::npos) end = body.size();
    // Trimming comes before the look at the first character, so an indented heading or bullet is
    // passed over too, and extra blank lines yield empty pieces that are skipped.
    std::string piece = text::trim(body.substr(pos, end - pos));
    pos = end + 2;
    if (piece.empty() || piece.front() == '#' || piece.front() == '-' || piece.front() == '[') continue;
    for (char& c : piece)
      if (c == '\n') c = ' ';
    return piece;
  }
  return std::nullopt;
}

// Matching is exact and case-sensitive. Unknown ids pass through, which is how a free-text role
// such as "Coach" reaches the result.
std::string domain_label(const std::string& id) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"legal-compliance", "Droit, juridique, conformité"},
      {"finance-accounting", "Finance, comptabilité"},
      {"consulting-strategy", "Conseil, stratégie, organisation"},
      {"product-innovation", "Produit, innovation, recherche"},
      {"technology-development", "Technologie, développement, données"},
      {"communication-advertising", "Communication, publicité"},
      {"sales-business-development", "Vente, commercial, développement commercial"},
      {"creation-design", "Création, design, image"},
      {"people-training", "Ressources humaines, formation, accompagnement"},
      {"content-publishing", "Contenus, édition, traduction"},
      {"health-care", "Santé, soin"},
      {"construction-real-estate", "Construction, bâtiment, immobilier"},
      {"hospitality-tourism", "Hôtellerie, restauration, tourisme"},
  };
  for (const auto& [key, label] : kLabels)
    if (key == id) return std::string(label);
  return id;
}

}  // namespace velto::profile_push
