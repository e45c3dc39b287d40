/*
 * Gathers what happened in a mission's linked folder after the link was made, from git, from the
 * files on disk and from agent sessions. The three readers are independent: each loads the link
 * anew and gives nothing when there is none. The git reader streams the log through a line parser,
 * starting at the recorded start commit if HEAD still descends from it and at the link time
 * otherwise. The file reader walks the folder, filters by modification time, takes its totals and
 * only then cuts the list to the newest entries. For those two, a folder that is gone gives an
 * empty record, not an error.
 */
#include "mission_work_link/evidence.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "git/runner.h"
#include "mission_cycle/error.h"
#include "mission_work_link/work_link.h"

namespace velto::mission_work_link {
namespace {

using json::Json;

// The order of the fields must match the indexes 0 to 3 read in WorkLogParser::line. The leading
// \x1e tells a header from a count line, which starts with a digit or "-".
constexpr std::string_view kLogFormat = "--format=%x1e%H%x1f%h%x1f%ct%x1f%s";
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// The error_code overload makes a missing or unreadable path a plain false where the other one
// would throw.
bool is_directory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// A decimal number as git prints it; an optional "+" is allowed, anything else gives 0.
template <class T>
T number_or_zero(std::string_view s) {
  // std::from_chars does not accept a leading "+", so it is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  T v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text has to be consumed: "12x", a lone "+" and a number too large for T all give 0.
  return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? v : 0;
}

// The `i`-th field of `s` split at `sep`; empty when there are fewer.
std::string_view field(std::string_view s, char sep, std::size_t i) {
  // Each round drops one field with its separator: for "3\t1\tf" and i = 2, "3\t" and then "1\t"
  // go, leaving "f".
  for (; i > 0; --i) {
    auto at = s.find(sep);
    if (at == std::string_view::npos) return {};
    s.remove_prefix(at + 1);
  }
  return s.substr(0, s.find(sep));
}

// The smallest whole second whose start is at or after `ns`.
std::int64_t ceil_seconds(std::int64_t ns) {
  // Division truncates toward zero, so only a positive remainder needs the step up: 1.5 s gives 2,
  // 2.0 s gives 2, and -1.5 s is already -1.
  std::int64_t q = ns / kNsPerSecond;
  return ns % kNsPerSecond > 0 ? q + 1 : q;
}

}  // namespace

Json to_json(const WorkCommit& c) {
  return Json{{"sha", c.sha}, {"shortSha", c.shortSha}, {"message", c.message}, {"timestamp", c.timestamp}};
}

std::string_view to_string(WorkBaseline baseline) {
  switch (baseline) {
    case WorkBaseline::StartCommit: return "startCommit";
    case WorkBaseline::Moved: return "moved";
    case WorkBaseline::NoGit: return "noGit";
    case WorkBaseline::Missing: break;
  }
  return "missing";
}

Json to_json(const WorkSummary& s) {
  Json commits = Json::array();
  for (const auto& c : s.commits) commits.push_back(to_json(c));
  return Json{{"missionId", s.missionId},
              {"workPath", s.workPath},
              {"isGitRepo", s.isGitRepo},
              {"baseline", to_string(s.baseline)},
              {"commits", std::move(commits)},
              {"commitsCount", s.commitsCount},
              {"filesChanged", s.filesChanged},
              {"linesAdded", s.linesAdded},
              {"linesRemoved", s.linesRemoved},
              {"hasUncommittedChanges", s.hasUncommittedChanges},
              {"lastActivityAt", json::opt(s.lastActivityAt)}};
}

void WorkLogParser::line(std::string_view l) {
  // Has to precede the empty check, so that a line holding just "\r" counts as blank.
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  if (l.empty()) return;
  if (l.front() == '\x1e') {
    l.remove_prefix(1);
    // Counted before the limit is tested, so the total covers commits that are not kept. Their
    // count lines are still added below as well.
    ++log_.commitsCount;
    if (log_.commits.size() >= keep_) return;
    WorkCommit c;
    c.sha = field(l, '\x1f', 0);
    c.shortSha = field(l, '\x1f', 1);
    c.timestamp = number_or_zero<std::int64_t>(text::trim_view(field(l, '\x1f', 2)));
    c.message = field(l, '\x1f', 3);
    log_.commits.push_back(std::move(c));
    return;
  }
  if (text::trim_view(l).empty()) return;
  // A count line is "added, removed, path" split by tabs. Without a path nothing of the line is
  // counted, not even its numbers.
  auto path = text::trim_view(field(l, '\t', 2));
  if (path.empty()) return;
  // Binary files show "-" for both counts: they change a path but no lines.
  log_.linesAdded += number_or_zero<std::uint64_t>(text::trim_view(field(l, '\t', 0)));
  log_.linesRemoved += number_or_zero<std::uint64_t>(text::trim_view(field(l, '\t', 1)));
  // The set makes a path that several commits touch count once. A rename is one path, in the form
  // git prints it.
  paths_.emplace(path);
}

WorkLog WorkLogParser::finish() {
  // The number of files is known only here. The log is moved out, so call this once, after the
  // last line.
  log_.filesChanged = paths_.size();
  return std::move(log_);
}

WorkLog parse_work_log(std::string_view output) {
  WorkLogParser parser;
  // The last piece is parsed even without a newline at its end; the break then ends the loop.
  while (!output.empty()) {
    auto nl = output.find('\n');
    parser.line(output.substr(0, nl));
    if (nl == std::string_view::npos) break;
    output.remove_prefix(nl + 1);
  }
  return parser.finish();
}

std::optional<WorkSummary> work_summary(const std::string& vault, const std::string& id) {
  auto link = load_work_link(vault, id);
  if (!link) return std::nullopt;
  WorkSummary s;
  s.missionId = link->missionId;
  s.workPath = link->workPath;
  const std::string& folder = link->workPath;
  // The baseline is still the default, Missing, which is the answer for a folder that no longer
  // exists.
  if (!is_directory(folder)) return s;
  if (!is_git_repo(folder)) {
    s.baseline = WorkBaseline::NoGit;
    return s;
  }
  s.isGitRepo = true;
  auto status = run_git(folder, {"status", "--porcelain"});
  // Untracked files count as uncommitted too, since the porcelain status lists them. If git fails,
  // the answer is false.
  s.hasUncommittedChanges = status && !text::trim_view(*status).empty();
  std::string range;
  // The hash check comes first because the value is passed to git as an argument: a text such as
  // "--help" would be taken for an option. A commit is its own ancestor, so HEAD still at the
  // start commit passes and gives an empty range.
  if (link->startCommit && is_commit_hash(*link->startCommit) &&
      git_succeeds(folder, {"merge-base", "--is-ancestor", *link->startCommit, "HEAD"})) {
    s.baseline = WorkBaseline::StartCommit;
    range = *link->startCommit + "..HEAD";
  } else {
    // Also taken when the link has no start commit. Commits are then chosen by date, not by
    // descent.
    s.baseline = WorkBaseline::Moved;
    range = "--since=" + link->linkedAt;
  }
  WorkLogParser parser(kListedCommits);
  bool ok = git::git_stdout_lines(folder, {"log", range, "--numstat", std::string(kLogFormat)},
                                  [&](std::string_view line) {
                                    // Invalid bytes are replaced before parsing, so that messages
                                    // and paths are valid UTF-8 when they reach the JSON.
                                    if (text::is_valid_utf8(line)) parser.line(line);
                                    else parser.line(text::utf8_lossy(line));
                                  });
  // A failed log, as in a repository without commits, drops what was parsed but keeps the baseline
  // and the uncommitted flag set above.
  if (!ok) return s;
  WorkLog log = parser.finish();
  s.commits = std::move(log.commits);
  s.commitsCount = log.commitsCount;
  s.filesChanged = log.filesChanged;
  s.linesAdded = log.linesAdded;
  s.linesRemoved = log.linesRemoved;
  if (!s.commits.empty()) s.lastActivityAt = s.commits.front().timestamp;
  return s;
}

Json to_json(const WorkFileActivity& a) {
  Json recent = Json::array();
  for (const auto& e : a.recentFiles) recent.push_back(Json{{"path", e.path}, {"modifiedAt", e.modifiedAt}});
  return Json{{"missionId", a.missionId},
              {"workPath", a.workPath},
              {"detected", a.detected},
              {"activeDaysCount", a.activeDaysCount},
              {"activeFilesCount", a.activeFilesCount},
              {"recentFiles", std::move(recent)},
              {"lastActivityAt", json::opt(a.lastActivityAt)},
              {"scannedFiles", a.scannedFiles},
              {"scanLimited", a.scanLimited}};
}

WorkFileActivity empty_file_activity(const std::string& mission_id, const std::string& work_path) {
  WorkFileActivity a;
  a.missionId = mission_id;
  a.workPath = work_path;
  return a;
}

bool should_visit_activity_entry(const fs::WalkEntry& entry) {
  if (!entry.name.empty() && entry.name.front() == '.') return false;
  // The list of names below applies to folders; a file called "build" is visited. The comparison
  // is case-sensitive, so a "Dist" folder is visited too.
  if (entry.kind != fs::WalkKind::Folder) return true;
  for (std::string_view skipped : {"dist", "build", "target", "node_modules"})
    if (entry.name == skipped) return false;
  return true;
}

void keep_recent_files(std::vector<WorkFileActivityEntry>& entries, std::size_t keep) {
  auto newer = [](const WorkFileActivityEntry& a, const WorkFileActivityEntry& b) {
    return a.modifiedAt != b.modifiedAt ? a.modifiedAt > b.modifiedAt : a.path < b.path;
  };
  // Sorting past the end would be undefined, so a short list limits `keep`.
  keep = std::min(keep, entries.size());
  std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(keep), entries.end(), newer);
  entries.resize(keep);
}

std::optional<WorkFileActivity> file_activity(const std::string& vault, const std::string& id) {
  auto link = load_work_link(vault, id);
  if (!link) return std::nullopt;
  // A file counts from the first whole second that starts at or after the link: the
  // link's own second only when the link has no fraction.
  std::optional<std::int64_t> from;
  // A link time that cannot be parsed leaves `from` empty, and then no file is too old.
  if (auto ns = time::parse_rfc3339_ns(link->linkedAt)) from = ceil_seconds(*ns);
  WorkFileActivity a = empty_file_activity(link->missionId, link->workPath);
  if (!is_directory(link->workPath)) return a;

  std::set<std::int64_t> days;  // UTC days since 1970
  std::vector<WorkFileActivityEntry> active;
  fs::walk(link->workPath, {}, [&](const fs::WalkEntry& entry) {
    if (!should_visit_activity_entry(entry)) return fs::WalkStep::Skip;
    if (entry.kind != fs::WalkKind::File) return fs::WalkStep::Continue;
    // Tested before counting: exactly 10000 files are a complete scan, and it takes one more to
    // set the flag.
    if (a.scannedFiles >= kScanCap) {
      a.scanLimited = true;
      return fs::WalkStep::Stop;
    }
    ++a.scannedFiles;
    struct stat st{};
    // A file that vanished since it was listed stays in scannedFiles but is not active.
    if (::lstat(entry.path.c_str(), &st) != 0) return fs::WalkStep::Continue;
    // Times before 1970 become 0, which also keeps the day division below from rounding a negative
    // value toward zero.
    std::int64_t seconds = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec);
    if (from && seconds < *from) return fs::WalkStep::Continue;
    days.insert(seconds / 86400);
    active.push_back({text::utf8_lossy(entry.relative), seconds});
    return fs::WalkStep::Continue;
  });
  // The totals and `detected` must be taken before the list is cut to kRecentFiles, or they would
  // stop at 12.
  a.activeFilesCount = active.size();
  a.activeDaysCount = days.size();
  a.detected = !active.empty();
  keep_recent_files(active, kRecentFiles);
  a.recentFiles = std::move(active);
  if (!a.recentFiles.empty()) a.lastActivityAt = a.recentFiles.front().modifiedAt;
  return a;
}

// The link is read before the home folder is resolved, so a mission without a link gives nothing
// even where there is no home.
std::optional<mission_ai_sessions::AiSessionsSummary> ai_sessions(const std::string& vault, const std::string& id) {
  auto link = load_work_link(vault, id);
  if (!link) return std::nullopt;
  auto home = paths::home_dir();
  if (!home)
    throw mission_cycle::CycleError(mission_cycle::CycleError::Kind::NotFound, "could not resolve home directory");
  return mission_ai_sessions::ai_sessions_for_path(*home, link->workPath, link->linkedAt);
}

}  // namespace velto::mission_work_link
