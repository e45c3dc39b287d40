// Finding the user's past Claude Code and Codex session logs and cutting one bounded text
// sample from them, newest sessions first. The logs are only read, never parsed: each
// excerpt is the first bytes of a log as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velto::skill_extraction {

struct SessionFile {
  std::string path;
  // Modification time; 1970-01-01T00:00:00Z when the file system cannot tell it.
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  std::string agent;  // "claude-code" or "codex"
  std::uint64_t size = 0;  // as listed
};

// Logs smaller than this hold no real session.
inline constexpr std::uint64_t kMinSessionLogBytes = 512;
// The sample budget both pipelines pass.
inline constexpr std::uint64_t kSampleBudget = 300000;

// The logs directly inside each project folder of ~/.claude/projects (links to folders
// followed); an empty list without a home folder or that folder. Throws CommandError
// "Failed to read {root}: {system error}" when the root cannot be listed.
std::vector<SessionFile> scan_claude_projects();
// The logs at any depth under ~/.codex/sessions; never fails.
std::vector<SessionFile> scan_codex_sessions();
// Appends the Codex logs found under `folder`, depth first in listing order. Links to
// folders are followed; one leading back to a folder on the current path is not.
void walk_jsonl(const std::string& folder, std::vector<SessionFile>& out);

// Both lists joined (Claude Code first) and ordered newest first; equal times keep their
// joined order.
std::vector<SessionFile> join_newest_first(std::vector<SessionFile> claude, std::vector<SessionFile> codex);

// The sample: per taken log a header line and the head of its content, up to
// max(8,000, budget / 40) bytes cut at a character boundary, while the budget lasts.
// A log that cannot be read or is not valid UTF-8 as a whole is passed over. Throws
// CommandError "Could not read any session content from disk" when nothing was taken.
// `files_read`, when given, receives the paths whose content was read.
std::string aggregate_sessions_sample(const std::vector<SessionFile>& files, std::uint64_t budget,
                                      std::vector<std::string>* files_read = nullptr);

}  // namespace velto::skill_extraction
