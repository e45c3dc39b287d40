/*
 * Turns a checked extraction answer into Markdown notes and puts them in the vault. Pure builders
 * make the text of each kind of note, passing frontmatter values through yaml_escape and body text
 * mostly as it is. write_skills_to_vault then creates the files in a fixed order: domain notes,
 * services and skills, and the profile last. A name already taken counts as done, so a run that
 * failed part-way can be repeated and fills in what is absent.
 */
#include "skill_extraction/vault_writer.h"

#include <ctime>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "extraction/taxonomy.h"
#include "frontmatter/yaml_render.h"
#include "vault/edit/boundary.h"

namespace velto::skill_extraction {
namespace {

// The note name of a domain: its English short label, else its English label, else its id.
std::string type_name(const extraction::Domain& d) {
  // The result names the domain's note file and is also the link target in its skills' belongs_to,
  // so both must come from here to meet.
  if (!d.short_label.en.empty()) return d.short_label.en;
  if (!d.label.en.empty()) return d.label.en;
  return d.id;
}

// The answer's own label wins, then the French one. This differs from type_name, which looks at
// English first and ignores the answer.
std::string sidebar_label(const ExtractedDomain& answer, const extraction::Domain& d) {
  if (!answer.short_label.empty()) return answer.short_label;
  if (!d.short_label.fr.empty()) return d.short_label.fr;
  if (!d.short_label.en.empty()) return d.short_label.en;
  return d.id;
}

std::string utc_date(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0: 126 and 5 give 2026-06.
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Anything at the name counts, a dangling link included.
bool taken(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, where stat would follow a dangling one and report the name as
  // free. Any other lstat failure also reads as not taken.
  return ::lstat(path.c_str(), &st) == 0;
}

// A note created only where nothing is: a name already taken (by a note, a folder or a
// link, dangling or not) is left as it is, and nothing is ever written through a link.
void create_note(const std::string& path, const std::string& text) {
  auto err = fs::create_new(path, text);
  // A taken name is the normal case on a second run and ends quietly; other errors stop the run.
  if (err && *err != std::errc::file_exists)
    throw CommandError(fmt::format("Failed to write {}: {}", path, fs::error_text(*err)));
}

// The folder, made when missing, must resolve inside the vault.
std::string vault_folder(const std::string& vault, std::string_view name) {
  // A link leading out of the vault can pass the creation step, since the folder it points to
  // exists. The escape check afterwards catches it, before a note is written inside. Both failures
  // share one message.
  std::string path = vault + "/" + std::string(name);
  std::optional<std::string> reason;
  if (auto err = fs::create_dirs(path)) reason = fs::error_text(*err);
  else reason = vault::path_escapes_vault(vault, path);
  if (reason) throw CommandError(fmt::format("Failed to create {} folder: {}", name, *reason));
  return path;
}

std::string link_to(std::string_view target) { return "[[" + text::trim(target) + "]]"; }

std::string domain_note(const ExtractedDomain& answer, const extraction::Domain& d, std::size_t index) {
  std::string out = "---\ntype: Type\n";
  // The index is the domain's place in the answer, counting skipped ones: if the second of three
  // is unknown, the notes get 50 and 52.
  out += fmt::format("order: {}\n", 50 + index);
  out += "icon: " + yaml_escape(d.icon) + "\n";
  // Bare, a colour such as #D9730D would read as a YAML comment and leave the value empty.
  out += "color: " + yaml_escape(d.color) + "\n";
  out += "sidebar label: " + yaml_escape(sidebar_label(answer, d)) + "\n";
  out += "visible: true\n---\n\n";
  out += "# " + type_name(d) + "\n\n";
  if (!answer.summary.empty()) out += answer.summary + "\n";
  return out;
}

// The lists are written twice: as frontmatter for programs, escaped, and as French sections for
// the reader, unescaped. Empty fields leave out their key and their section.
std::string skill_note(const ExtractedSkill& s, const std::string& date) {
  const extraction::Domain* d = extraction::find_domain(s.domain_id);
  // An id the taxonomy does not know stands in as the type name, so the skill still gets a note.
  const std::string type = d ? type_name(*d) : s.domain_id;
  std::string out = "---\n";
  out += "type: " + yaml_escape(type) + "\n";
  out += "serviceKind: Skill\nstatus: draft\n";
  out += "domainId: " + yaml_escape(s.domain_id) + "\n";
  if (!s.summary.empty()) out += "summary: " + yaml_escape(s.summary) + "\n";
  out += "lastExtractedAt: " + date + "\n";
  // link_to gives "[[Law]]", which bare YAML would read as a list within a list; push_yaml_list
  // quotes it through yaml_escape.
  push_yaml_list(out, "belongs_to", {link_to(type)});
  std::vector<std::string> services;
  for (const auto& e : s.supporting_services) services.push_back(link_to(e));
  push_yaml_list(out, "services", services);
  if (!s.problem_treated.empty()) out += "problemTreated: " + yaml_escape(s.problem_treated) + "\n";
  push_yaml_list(out, "whenToEngage", s.when_to_engage);
  push_yaml_list(out, "approach", s.approach);
  push_yaml_list(out, "deliverables", s.deliverables);
  push_yaml_list(out, "exclusions", s.exclusions);
  push_yaml_list(out, "inputsRequired", s.inputs_required);
  push_yaml_list(out, "workingPatterns", s.working_patterns);
  push_yaml_list(out, "decisionCriteria", s.decision_criteria);
  push_yaml_list(out, "guardrails", s.guardrails);
  push_yaml_list(out, "antiPatterns", s.anti_patterns);
  out += "---\n\n";
  out += "# " + s.name + "\n\n";
  // The problem treated opens the body when there is no summary; with neither, the sections follow
  // the title directly.
  const std::string& lead = s.summary.empty() ? s.problem_treated : s.summary;
  if (!lead.empty()) out += lead + "\n\n";
  push_section(out, "Quand m'engager", s.when_to_engage);
  push_section(out, "Approche", s.approach);
  push_section(out, "Livrables", s.deliverables);
  push_section(out, "Hors périmètre", s.exclusions);
  push_section(out, "Ce que je demande pour démarrer", s.inputs_required);
  push_section(out, "Comment j'ouvre l'enquête", s.working_patterns);
  push_section(out, "Ce qui me fait trancher", s.decision_criteria);
  push_section(out, "Ce que je refuse", s.guardrails);
  push_section(out, "Pièges à éviter", s.anti_patterns);
  if (!s.supporting_services.empty()) {
    out += "## Services liés\n\n";
    for (const auto& e : s.supporting_services) out += "- " + link_to(e) + "\n";
    out += "\n";
  }
  if (!s.proof.empty()) out += "## Trace\n\n" + s.proof + "\n\n";
  return out;
}

// Strengths and watchouts go into the frontmatter alone, the diagnostic into the body alone, and
// the bio into both.
std::string profile_note(const LlmResponse& r) {
  std::string out = "---\nisA: Profile\n";
  if (!r.bio.empty()) out += "bio: " + yaml_escape(r.bio) + "\n";
  push_yaml_list(out, "strengths", r.strengths);
  push_yaml_list(out, "watchouts", r.watchouts);
  out += "---\n\n# Profile\n\n";
  if (!r.bio.empty()) out += r.bio + "\n\n";
  if (!r.diagnostic.empty()) {
    out += "## Diagnostic Velto\n\n";
    for (const auto& item : r.diagnostic) {
      out += "- " + text::trim(item.extract);
      // An optional that is set but empty is treated like one that is not set; otherwise the line
      // would end in a bare dash or "()".
      if (item.project_hint && !item.project_hint->empty()) out += " — " + *item.project_hint;
      if (item.date_iso && !item.date_iso->empty()) out += " (" + *item.date_iso + ")";
      out += "\n";
      if (!item.guarantee_missing.empty()) out += "  - " + item.guarantee_missing + "\n";
    }
  }
  return out;
}

// The parameter is unsigned on purpose: as a signed char, the bytes of "é" would be negative and
// pass for controls below 0x20.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string yaml_escape(std::string_view s) {
  // Also guards s.front() below, which must not be called on an empty view.
  if (s.empty()) return {};
  // These marks force quotes wherever they stand, even where YAML would accept them bare.
  // needs_quotes adds the values YAML would read as something else, such as "true", "42" or "[x]".
  bool marked = s.find_first_of(":#\"") != std::string_view::npos || s.front() == '-';
  return marked || frontmatter::YamlText::needs_quotes(s) ? frontmatter::YamlText::quoted(s) : std::string(s);
}

void push_yaml_list(std::string& out, std::string_view key, const std::vector<std::string>& items) {
  if (items.empty()) return;
  out += std::string(key) + ":\n";
  for (const auto& i : items) out += "  - " + yaml_escape(i) + "\n";
}

void push_section(std::string& out, std::string_view heading, const std::vector<std::string>& items) {
  if (items.empty()) return;
  out += "## " + std::string(heading) + "\n\n";
  // Items are not escaped here, so Markdown in them stays active and a line break passes through.
  for (const auto& i : items) out += "- " + i + "\n";
  out += "\n";
}

std::string sanitize_filename(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '-';
  // Trimming comes before the control characters are replaced: " \t " becomes empty and ends as
  // "Skill", where the other order would turn the tab into "-" and keep it.
  out = text::trim(out);
  // Control characters too (a NUL would cut the name short, a line break split it); C1
  // controls are two bytes in UTF-8: 0xC2 0x80..0x9F.
  std::string safe;
  safe.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    // The pair becomes a single "-", and the extra step skips its second byte. Other characters
    // starting with 0xC2, such as a no-break space (0xC2 0xA0), are copied.
    if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(out[i + 1]) <= 0x9F) {
      safe += '-';
      ++i;
    } else {
      safe += is_control(c) ? '-' : static_cast<char>(c);
    }
  }
  // A file system takes about 255 bytes in a name: a longer one would fail the run after
  // some notes were written. The note itself keeps the whole name.
  if (safe.size() > kMaxFileNameBytes) safe = text::trim(text::utf8_prefix(safe, kMaxFileNameBytes));
  return safe.empty() ? "Skill" : safe;
}

void write_skills_to_vault(const std::string& vault, const LlmResponse& r, std::chrono::system_clock::time_point now) {
  for (std::size_t i = 0; i < r.domains.size(); ++i) {
    const extraction::Domain* d = extraction::find_domain(r.domains[i].id);
    // A domain outside the taxonomy gets no note, as its name, icon and colour come from there.
    if (!d) continue;
    create_note(vault + "/" + type_name(*d) + ".md", domain_note(r.domains[i], *d, i));
  }

  // Made even when the answer holds no skills, whereas Services waits for a skill that names one.
  const std::string skills = vault_folder(vault, "Skills");
  const std::string date = utc_date(now);
  for (const auto& s : r.skills) {
    if (!s.supporting_services.empty()) {
      const std::string services = vault_folder(vault, "Services");
      for (const auto& e : s.supporting_services) {
        std::string name = text::trim(e);
        // Without this, sanitize_filename would turn a blank name into a note called "Skill".
        if (name.empty()) continue;
        create_note(services + "/" + sanitize_filename(name) + ".md", "# " + name + "\n");
      }
    }
    // When two skills reduce to the same file name, the first one's note stays.
    create_note(skills + "/" + sanitize_filename(s.name) + ".md", skill_note(s, date));
  }

  // The user's own profile is never replaced: beside it goes the extracted one, which a
  // later run replaces whole (the link, if one was planted there, not its target).
  if (!taken(vault + "/Profile.md")) {
    // The profile comes last, so after a run that failed earlier Profile.md can still be absent
    // and the next run creates it here.
    create_note(vault + "/Profile.md", profile_note(r));
  } else {
    const std::string path = vault + "/Profile.extracted.md";
    if (auto err = fs::atomic_write(path, profile_note(r)))
      throw CommandError(fmt::format("Failed to write {}: {}", path, fs::error_text(*err)));
  }
}

}  // namespace velto::skill_extraction
