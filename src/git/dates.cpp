#include "git/dates.h"


#include "core/text.h"
#include "core/time.h"
#include "git/runner.h"

namespace velto::git {
namespace {

// NUL-separated names keep every path exact: git quotes none of them, whatever bytes
// they hold (a double quote, a backslash, a line feed).
// `--relative`: a vault below the repository's top folder gets its own paths (the keys the
// scan looks up), not paths from the top.
const std::vector<std::string> kLogArgs = {"log", "-z", "--name-only", "--relative", "--format=COMMIT %aI"};

}  // namespace

void read_log_dates(std::string_view out, FileDates& dates, bool merge_over_existing) {
  std::optional<std::int64_t> current;
  bool after_commit = false;
  // Paths already present before this read keep their created date; within this read,
  // each later sighting (an older commit) moves created back.
  std::unordered_map<std::string, bool> seen;  // path -> first met in this read
  std::size_t pos = 0;
  while (pos <= out.size()) {
    auto end = out.find('\0', pos);
    if (end == std::string_view::npos) end = out.size();
    std::string_view token = out.substr(pos, end - pos);
    pos = end + 1;
    if (after_commit && !token.empty() && token.front() == '\n') token.remove_prefix(1);
    after_commit = false;
    if (token.empty()) {
      if (end == out.size()) break;
      continue;
    }
    if (token.size() >= 7 && token.substr(0, 7) == "COMMIT ") {
      auto date = text::trim(token.substr(7));
      current = time::parse_rfc3339(date);
      after_commit = true;
      continue;
    }
    if (!current || !text::ends_with(token, ".md")) continue;
    std::string path = text::utf8_lossy(token);
    if (merge_over_existing) {
      auto s = seen.find(path);
      if (s == seen.end()) {
        auto it = dates.find(path);
        bool fresh = it == dates.end();
        if (fresh) dates.emplace(path, std::make_pair(*current, *current));
        else it->second.second = *current;  // the newest commit of the new range
        seen.emplace(std::move(path), fresh);
      } else if (s->second) {
        // A path new to the map: each older commit of the range moves created back.
        dates[path].first = *current;
      }
      continue;
    }
    auto it = dates.find(path);
    if (it == dates.end()) dates.emplace(std::move(path), std::make_pair(*current, *current));
    else it->second.first = *current;
  }
}

FileDates get_all_file_dates(const std::string& vault) {
  FileDates dates;
  auto out = git_stdout(vault, kLogArgs);
  if (!out) return dates;
  read_log_dates(*out, dates);
  return dates;
}

std::optional<FileDates> file_dates_since(const std::string& vault, const std::string& range,
                                          FileDates base) {
  auto args = kLogArgs;
  args.push_back(range);
  auto out = git_stdout(vault, args);
  if (!out) return std::nullopt;
  read_log_dates(*out, base, true);
  return base;
}

}  // namespace velto::git
