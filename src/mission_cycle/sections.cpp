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

// Lines [from, to) joined with "\n", trimmed. The views point into one text, so without a
// carriage return among them that is the text between them, taken in one piece.
std::string body_of(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
  if (from >= to) return {};
  const char* begin = lines[from].data();
  const char* end = lines[to - 1].data() + lines[to - 1].size();
  std::string_view span(begin, static_cast<std::size_t>(end - begin));
  if (span.find('\r') == std::string_view::npos) return text::trim(span);
  std::string joined;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) joined += '\n';
    joined += lines[i];
  }
  return text::trim(joined);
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
  auto lines = split_lines(text);
  struct Heading {
    std::size_t line;
    int level;
    std::string text;
  };
  std::vector<Heading> headings;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = text::trim_view(lines[i]);
    if (t.size() < 3) continue;
    if (text::starts_with(t, "## "))
      headings.push_back({i, 2, text::trim(t.substr(3))});
    else if (t.size() > 3 && text::starts_with(t, "### "))
      headings.push_back({i, 3, text::trim(t.substr(4))});
  }
  std::vector<MarkdownSection> out;
  out.reserve(headings.size());
  for (std::size_t h = 0; h < headings.size(); ++h) {
    std::size_t end = lines.size();
    for (std::size_t k = h + 1; k < headings.size(); ++k)
      if (headings[k].level <= headings[h].level) {
        end = headings[k].line;
        break;
      }
    out.push_back({headings[h].text, body_of(lines, headings[h].line + 1, end)});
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
  auto sent_bodies = section_map(sent_sections);

  std::vector<MissionSemanticChange> out;
  out.reserve(received_sections.size() + sent_sections.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(received_sections.size());
  for (const auto& r : received_sections) {
    if (!seen.insert(r.heading).second) continue;
    auto it = sent_bodies.find(r.heading);
    if (it == sent_bodies.end())
      out.push_back(change(MissionSemanticChangeKind::Added, r.heading, "", r.body));
    else
      out.push_back(change(it->second == r.body ? MissionSemanticChangeKind::Kept : MissionSemanticChangeKind::Modified,
                           r.heading, std::string(it->second), r.body));
  }
  for (const auto& s : sent_sections)
    if (!seen.count(s.heading)) out.push_back(change(MissionSemanticChangeKind::Removed, s.heading, s.body, ""));
  return out;
}

}  // namespace velto::mission_cycle
