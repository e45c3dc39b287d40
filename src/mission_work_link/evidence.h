// The evidence of the work done in a mission's linked folder since the link: its git
// history, the files modified on disk, and the coding-agent sessions that ran there.
// Read-only, and recomputed on every call: nothing is cached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/json.h"
#include "core/walk.h"
#include "mission_ai_sessions/ai_sessions.h"

namespace velto::mission_work_link {

inline constexpr std::size_t kListedCommits = 50;
inline constexpr std::size_t kScanCap = 10000;
inline constexpr std::size_t kRecentFiles = 12;

struct WorkCommit {
  std::string sha;
  std::string shortSha;
  std::string message;  // the subject line
  std::int64_t timestamp = 0;  // committer time, Unix seconds
};
json::Json to_json(const WorkCommit& commit);

// Where the comparison starts: "startCommit", "moved", "noGit" or "missing".
enum class WorkBaseline { StartCommit, Moved, NoGit, Missing };
std::string_view to_string(WorkBaseline baseline);

struct WorkSummary {
  std::string missionId;
  std::string workPath;
  bool isGitRepo = false;
  WorkBaseline baseline = WorkBaseline::Missing;
  std::vector<WorkCommit> commits;  // newest first, at most 50
  std::uint64_t commitsCount = 0, filesChanged = 0, linesAdded = 0, linesRemoved = 0;
  bool hasUncommittedChanges = false;
  std::optional<std::int64_t> lastActivityAt;
};
json::Json to_json(const WorkSummary& summary);

// What `git log --numstat` with the header format "%x1e%H%x1f%h%x1f%ct%x1f%s" says.
struct WorkLog {
  std::vector<WorkCommit> commits;  // in output order, up to the parser's keep limit
  std::uint64_t commitsCount = 0;   // every header seen
  std::uint64_t filesChanged = 0;   // distinct paths
  std::uint64_t linesAdded = 0, linesRemoved = 0;
};

// Reads the log a line at a time, so that git's output is parsed while it streams and
// only `keep` commits are held.
class WorkLogParser {
 public:
  explicit WorkLogParser(std::size_t keep = static_cast<std::size_t>(-1)) : keep_(keep) {}
  // One line without its "\n" (a "\r" before it is dropped here).
  void line(std::string_view line);
  WorkLog finish();

 private:
  std::size_t keep_;
  WorkLog log_;
  std::unordered_set<std::string> paths_;
};

// The whole output at once; every commit kept.
WorkLog parse_work_log(std::string_view output);

struct WorkFileActivityEntry {
  std::string path;  // relative to the work folder, "/" separators, lossy UTF-8
  std::int64_t modifiedAt = 0;
};

struct WorkFileActivity {
  std::string missionId;
  std::string workPath;
  bool detected = false;
  std::uint64_t activeDaysCount = 0, activeFilesCount = 0;
  std::vector<WorkFileActivityEntry> recentFiles;  // newest first, at most 12
  std::optional<std::int64_t> lastActivityAt;
  std::uint64_t scannedFiles = 0;
  bool scanLimited = false;
};
json::Json to_json(const WorkFileActivity& activity);
WorkFileActivity empty_file_activity(const std::string& mission_id, const std::string& work_path);

// The walk's filter below the work folder: no dot entries, and no "dist", "build",
// "target" or "node_modules" folder.
bool should_visit_activity_entry(const fs::WalkEntry& entry);

// Keeps the `keep` newest entries, newest first; equal times by path bytes, ascending.
void keep_recent_files(std::vector<WorkFileActivityEntry>& entries, std::size_t keep);

// Each of these reads the mission's link first: nothing without one; a bad mission id,
// an unreadable or invalid link file is a mission_cycle::CycleError with its text.
std::optional<WorkSummary> work_summary(const std::string& vault, const std::string& id);
std::optional<WorkFileActivity> file_activity(const std::string& vault, const std::string& id);
// The sessions found under the user's home folder ("could not resolve home directory").
std::optional<mission_ai_sessions::AiSessionsSummary> ai_sessions(const std::string& vault, const std::string& id);

}  // namespace velto::mission_work_link
