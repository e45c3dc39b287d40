// Note dates from the repository history: for every Markdown path the history names, the
// author dates of the oldest and the newest commit that lists it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace velto::git {

// Repository-relative path -> (created, modified), Unix seconds.
using FileDates = std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>>;

// One git run over the whole history; an empty map when git cannot answer.
FileDates get_all_file_dates(const std::string& vault);

// The dates of the commits in `range` ("old..new"), merged over `base`: paths met in the
// range get their newest date as modified; created stays `base`'s when it has one.
// Nothing when git cannot answer (the caller then reads the whole history).
std::optional<FileDates> file_dates_since(const std::string& vault, const std::string& range,
                                          FileDates base);

// Reads `git log -z --name-only --format=COMMIT %aI` output into `dates` (newest first).
void read_log_dates(std::string_view out, FileDates& dates, bool merge_over_existing = false);

}  // namespace velto::git
