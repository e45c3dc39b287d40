#include "mission_cycle/sections.h"

#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "core/text.h"
#include "mission_cycle/mission_note.h"

namespace velto::mission_cycle {
namespace {

using json::Json;

constexpr const char* kKinds[] = {"kept", "modified", "added", "removed"};
constexpr const char* kDisplay[] = {"Kept", "Modified", "Added", "Removed"};

MissionSemanticChangeKind read_kind(const Json& v) {
  std::string s = json::as_string(v);
  for (std::size_t i = 0; i < std::size(kKinds); ++i)
    if (s == kKinds[i]) return static_cast<MissionSemanticChangeKind>(i);
  throw json::DecodeError(
      fmt::format("unknown variant `{}`, expected one of `kept`, `modified`, `added`, `removed`", s));
}

std::string summary_of(MissionSemanticChangeKind kind, std::string_view heading) {
  // « » with an ordinary space inside each.
  switch (kind) {
    case MissionSemanticChangeKind::Kept:
      return fmt::format("Le client a conserv\xC3\xA9 la section \xC2\xAB {} \xC2\xBB.", heading);
    case MissionSemanticChangeKind::Modified:
      return fmt::format("Le client a modifi\xC3\xA9 la section \xC2\xAB {} \xC2\xBB.", heading);
    case MissionSemanticChangeKind::Added:
      return fmt::format("Le client a ajout\xC3\xA9 la section \xC2\xAB {} \xC2\xBB.", heading);
    case MissionSemanticChangeKind::Removed:
      return fmt::format("Le client a retir\xC3\xA9 la section \xC2\xAB {} \xC2\xBB.", heading);
  }
  return {};
}

MissionSemanticChange change(MissionSemanticChangeKind kind, const std::string& heading, std::string before,
                             std::string after) {
  return {heading, kind, std::move(before), std::move(after), summary_of(kind, heading)};
}

// The body between two offsets of the text: its lines joined with "\n", trimmed. Without a
// carriage return in it that is the span itself, trimmed (its line feeds are the joins,
// the last one goes with the trim); otherwise its lines are joined afresh.
std::string body_between(std::string_view text, std::size_t from, std::size_t to) {
  std::string_view span = text.substr(from, to - from);
  if (span.find('\r') == std::string_view::npos) return text::trim(span);
  std::string joined;
  joined.reserve(span.size());
  bool first = true;
  for (std::string_view line : split_lines(span)) {
    if (!first) joined += '\n';
    joined += line;
    first = false;
  }
  return text::trim(joined);
}

// Whether the line may trim to a heading: it starts with "#" or with what the trim may
// remove (white space, or a byte of a non-ASCII character). Most lines start otherwise
// and are passed over without trimming.
bool may_be_heading(std::string_view line) {
  if (line.empty()) return false;
  auto c = static_cast<unsigned char>(line[0]);
  return c == '#' || c == ' ' || (c >= 0x09 && c <= 0x0D) || c >= 0x80;
}

}  // namespace

std::string_view to_string(MissionSemanticChangeKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }
std::string_view display_name(MissionSemanticChangeKind kind) { return kDisplay[static_cast<std::size_t>(kind)]; }

Json to_json(const MissionSemanticChange& c) {
  return Json{{"section", c.section}, {"kind", to_string(c.kind)}, {"before", c.before}, {"after", c.after},
              {"summary", c.summary}};
}

MissionSemanticChange read_semantic_change(const Json& v) {
  json::RecordReader r(v, "MissionSemanticChange", {"section", "kind", "before", "after", "summary"});
  return {r.req_string("section"), read_kind(r.require("kind")), r.req_string("before"), r.req_string("after"),
          r.req_string("summary")};
}

std::vector<MarkdownSection> split_markdown_sections(std::string_view text) {
  // One pass over the lines keeps each heading's offsets; the bodies are then cut from
  // the text between them.
  struct Heading {
    std::size_t start;  // of the heading line
    std::size_t body;   // just after its line feed
    int level;
    std::string_view text;
  };
  std::vector<Heading> headings;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view line = text.substr(pos, (nl == std::string_view::npos ? text.size() : nl) - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (may_be_heading(line)) {
      std::string_view t = text::trim_view(line);
      if (t.size() >= 3 && text::starts_with(t, "## "))
        headings.push_back({pos, next, 2, text::trim_view(t.substr(3))});
      else if (t.size() > 3 && text::starts_with(t, "### "))
        headings.push_back({pos, next, 3, text::trim_view(t.substr(4))});
    }
    pos = next;
  }
  std::vector<MarkdownSection> out;
  out.reserve(headings.size());
  for (std::size_t h = 0; h < headings.size(); ++h) {
    std::size_t end = text.size();
    for (std::size_t k = h + 1; k < headings.size(); ++k)
      if (headings[k].level <= headings[h].level) {
        end = headings[k].start;
        break;
      }
    out.push_back({std::string(headings[h].text), body_between(text, headings[h].body, end)});
  }
  return out;
}

std::unordered_map<std::string_view, std::string_view> section_map(const std::vector<MarkdownSection>& sections) {
  std::unordered_map<std::string_view, std::string_view> m;
  m.reserve(sections.size());
  for (const auto& s : sections) m.emplace(s.heading, s.body);
  return m;
}

std::vector<MissionSemanticChange> build_semantic_changes(std::string_view sent, std::string_view received) {
  auto sent_sections = split_markdown_sections(sent);
  auto received_sections = split_markdown_sections(received);
  // Heading to the first sent section of it, by index: every body goes into at most one
  // change (a matched sent section is never also removed, a received heading counts
  // once), so the bodies are moved into the changes rather than copied.
  std::unordered_map<std::string_view, std::size_t> sent_index;
  sent_index.reserve(sent_sections.size());
  for (std::size_t i = 0; i < sent_sections.size(); ++i) sent_index.emplace(sent_sections[i].heading, i);

  std::vector<MissionSemanticChange> out;
  out.reserve(received_sections.size() + sent_sections.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(received_sections.size());
  for (auto& r : received_sections) {
    if (!seen.insert(r.heading).second) continue;
    auto it = sent_index.find(r.heading);
    if (it == sent_index.end()) {
      out.push_back(change(MissionSemanticChangeKind::Added, r.heading, "", std::move(r.body)));
      continue;
    }
    std::string& before = sent_sections[it->second].body;
    auto kind = before == r.body ? MissionSemanticChangeKind::Kept : MissionSemanticChangeKind::Modified;
    out.push_back(change(kind, r.heading, std::move(before), std::move(r.body)));
  }
  for (auto& s : sent_sections)
    if (!seen.count(s.heading)) out.push_back(change(MissionSemanticChangeKind::Removed, s.heading, std::move(s.body), ""));
  return out;
}

}  // namespace velto::mission_cycle
