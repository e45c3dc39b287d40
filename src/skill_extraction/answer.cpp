/*
 * Turns an agent's free-form answer into an onboarding draft in three stages:
 * parse_extraction_response builds an LlmResponse, validate_against_taxonomy corrects it in place,
 * and to_onboarding_scan_result copies it into the draft. Validation belongs before the
 * conversion, which does not check ids against the taxonomy itself. Within validation the filters
 * run first, because the backfill compares ids exactly and relies on their canonical spelling.
 * Unreadable answers throw, while unknown domains or skills are only dropped and reported.
 */
#include "skill_extraction/answer.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "core/error.h"
#include "core/text.h"
#include "extraction/taxonomy.h"

namespace velto::skill_extraction {
namespace {

// The first `n` characters (not bytes) of a UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0, count = 0;
  // Each round takes one lead byte and then its continuation bytes (10xxxxxx), so a character is
  // never split. For "été" and n = 2 the result is 3 bytes: two for "é", one for "t".
  while (i < s.size() && count < n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return s.substr(0, i);
}

// From the first "{" to the "}" that closes it, strings and their escapes respected;
// nothing when the text ends first.
std::optional<std::string_view> cut_object(std::string_view s) {
  auto start = s.find('{');
  if (start == std::string_view::npos) return std::nullopt;
  // Example: from `ok {"a":"}"} bye` this cuts `{"a":"}"}`, because the brace inside the string
  // does not count. The scan starts on a brace, so depth is 1 before any closing brace can lower
  // it.
  int depth = 0;
  bool in_string = false, escape = false;
  for (std::size_t i = start; i < s.size(); ++i) {
    char c = s[i];
    // The character after a backslash is skipped whatever it is, so an escaped quote does not end
    // the string.
    if (escape) {
      escape = false;
    } else if (c == '\\' && in_string) {
      escape = true;
    } else if (c == '"') {
      in_string = !in_string;
    } else if (c == '{' && !in_string) {
      ++depth;
    } else if (c == '}' && !in_string && --depth == 0) {
      return s.substr(start, i - start + 1);
    }
  }
  return std::nullopt;
}

void report(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::optional<std::string> non_blank(std::string_view s) {
  auto t = text::trim(s);
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

LlmResponse parse_extraction_response(std::string_view answer) {
  // Kept in a named local because the cut object is a view into it and must stay valid until it
  // has been read.
  const std::string trimmed = text::trim(answer);
  auto object = cut_object(trimmed);
  if (!object)
    throw CommandError(fmt::format("Could not locate a JSON object in the claude response. First 200 chars: {}",
                                   first_chars(trimmed, 200)));
  try {
    return read_llm_response_text(*object);
  } catch (const std::exception& e) {  // json::ParseError or json::DecodeError
    throw CommandError(fmt::format("Failed to parse extraction JSON: {}", e.what()));
  }
}

void filter_domains_by_taxonomy(LlmResponse& response) {
  auto& domains = response.domains;
  std::vector<ExtractedDomain> kept;
  kept.reserve(domains.size());
  for (auto& d : domains) {
    // Survivors keep their order. Two spellings that resolve to the same id both stay, as
    // duplicates are not merged.
    if (auto id = extraction::resolve_domain_id(d.id)) {
      d.id = std::string(*id);
      kept.push_back(std::move(d));
    } else {
      report(fmt::format("skill_extraction: dropping domain '{}' (not in taxonomy)\n", d.id));
    }
  }
  domains = std::move(kept);
}

void filter_skills_by_taxonomy(LlmResponse& response) {
  auto& skills = response.skills;
  std::vector<ExtractedSkill> kept;
  kept.reserve(skills.size());
  for (auto& s : skills) {
    if (auto id = extraction::resolve_domain_id(s.domain_id)) {
      s.domain_id = std::string(*id);
      kept.push_back(std::move(s));
    } else {
      // The skill goes as a whole, even if only its domain is unknown.
      report(fmt::format("skill_extraction: dropping skill '{}' (unknown domainId '{}')\n", s.name, s.domain_id));
    }
  }
  skills = std::move(kept);
}

void backfill_missing_domains(LlmResponse& response) {
  std::vector<std::string> missing;
  for (const auto& s : response.skills) {
    std::string id = text::trim(s.domain_id);
    if (id.empty()) continue;
    // An exact comparison: an id in another spelling would count as missing and be added again.
    auto listed = [&](const ExtractedDomain& d) { return d.id == id; };
    if (std::any_of(response.domains.begin(), response.domains.end(), listed)) continue;
    // Several skills may share an unlisted domain; it is added once, in order of first use.
    if (std::find(missing.begin(), missing.end(), id) != missing.end()) continue;
    missing.push_back(std::move(id));
  }
  for (const auto& id : missing) {
    const extraction::Domain* d = extraction::find_domain(id);
    if (!d) continue;
    // Falls back from the French label to the English one, then to the id, so the label is blank
    // only if all three are.
    const std::string& label = !d->short_label.fr.empty() ? d->short_label.fr
                               : !d->short_label.en.empty() ? d->short_label.en
                                                            : d->id;
    response.domains.push_back({d->id, label, ""});
  }
}

void validate_against_taxonomy(LlmResponse& response) {
  filter_domains_by_taxonomy(response);
  filter_skills_by_taxonomy(response);
  backfill_missing_domains(response);
}

OnboardingScanResult to_onboarding_scan_result(const LlmResponse& a) {
  OnboardingScanResult r;
  auto& draft = r.initial_draft;
  // The specialty is the domain of the first skill that has a non-blank one: with "" and then
  // "law", it becomes "law".
  for (const auto& s : a.skills)
    if (auto id = non_blank(s.domain_id)) {
      draft.specialty = std::move(id);
      break;
    }
  draft.bio = non_blank(a.bio);
  for (const auto& d : a.domains) draft.domains.push_back({d.id, d.short_label, d.summary});
  for (const auto& s : a.skills)
    draft.skills.push_back({s.name, s.summary, s.domain_id, s.problem_treated, s.when_to_engage, s.approach,
                            s.deliverables, s.supporting_services, s.tools_used, s.proof});
  draft.strengths = a.strengths;
  draft.watchouts = a.watchouts;

  const std::string scan = "ai_scan";
  // A source is recorded only for a field that received something. A bio of spaces, for example,
  // leaves both the draft's bio and its source unset.
  if (draft.specialty) r.field_sources.specialty = scan;
  if (draft.bio) r.field_sources.bio = scan;
  if (!draft.domains.empty()) r.field_sources.domains = scan;
  if (!draft.skills.empty()) r.field_sources.skills = scan;
  r.diagnostic_items = a.diagnostic;
  if (!a.skills.empty()) r.suggested_persona = OnboardingPersonaSuggestion{false, true};
  return r;
}

}  // namespace velto::skill_extraction
