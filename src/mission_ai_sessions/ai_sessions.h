// The past Claude Code and Codex sessions that ran in one work folder, read from the two
// programs' own session logs under the home folder and summarised. Nothing is written
// and nothing is kept between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::mission_ai_sessions {

struct AiSession {
  std::string session_id;
  std::string agent;  // "claude-code" or "codex"
  std::string started_at, ended_at;
  std::int64_t duration_seconds = 0;
  std::uint64_t prompts_count = 0, assistant_messages_count = 0, tool_calls_count = 0;
  std::vector<std::string> file_mentions;  // at most 12
  json::Json to_json() const;
};

struct AiSessionsSummary {
  bool detected = false;
  std::uint64_t sessions_count = 0;
  std::int64_t supervised_seconds = 0;
  std::uint64_t prompts_count = 0, assistant_messages_count = 0, tool_calls_count = 0;
  std::vector<std::string> file_mentions;  // at most 24
  std::vector<AiSession> sessions;         // newest start first
  json::Json to_json() const;
};

// The sessions of `work_folder` that had not ended before `linked_at`. Never fails.
AiSessionsSummary ai_sessions_for_path(const std::string& home, const std::string& work_folder,
                                       const std::string& linked_at);

// The pieces, for tests.
std::string encoded_project_name(const std::string& work_folder);
std::optional<AiSession> build_session(const std::string& session_id, const std::string& agent, std::string_view text);
void visit_values(const json::Json& value, std::uint64_t& counter);
void collect_file_mentions_from_value(const json::Json& value, std::vector<std::string>& out);
// Component-wise: /w/app/sub begins with /w/app, /w/app-old does not.
bool path_begins_with(const std::string& path, const std::string& folder);

}  // namespace velto::mission_ai_sessions
