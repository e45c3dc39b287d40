// A Markdown text cut into its "## " and "### " sections, and the section-by-section
// comparison of what was sent to the client with what came back, each change with a
// one-line French summary for the expert.
#pragma once

#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velto::mission_cycle {

struct MarkdownSection {
  std::string heading;  // without its marker, trimmed
  std::string body;     // the lines up to the next heading of the same or a higher level, trimmed
};

enum class MissionSemanticChangeKind { Kept, Modified, Added, Removed };
std::string_view to_string(MissionSemanticChangeKind kind);  // "kept", ...
std::string_view display_name(MissionSemanticChangeKind kind);  // "Kept", ...

struct MissionSemanticChange {
  std::string section;
  MissionSemanticChangeKind kind;
  std::string before, after, summary;
};
json::Json to_json(const MissionSemanticChange& change);
// All five keys required; throws json::DecodeError.
MissionSemanticChange read_semantic_change(const json::Json& value);

std::vector<MarkdownSection> split_markdown_sections(std::string_view text);
// Heading to body (views into the sections); the first section of a heading wins.
std::unordered_map<std::string_view, std::string_view> section_map(const std::vector<MarkdownSection>& sections);
// The received sections in order (kept, modified or added; a repeated heading once), then
// the sent sections the received text lacks (removed), in sent order.
std::vector<MissionSemanticChange> build_semantic_changes(std::string_view sent, std::string_view received);

}  // namespace velto::mission_cycle
