// The two extraction pipelines, each run whole on one worker thread: the skills run,
// which writes the answer into a vault, and the onboarding scan, which returns a profile
// draft, reports its progress and keeps its result for a day per user context.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "skill_extraction/extractor.h"
#include "skill_extraction/records.h"

namespace velto::skill_extraction {

using Clock = std::function<std::chrono::system_clock::time_point()>;
inline Clock system_clock() {
  return [] { return std::chrono::system_clock::now(); };
}

// Discovery, sampling, the extractor run and the taxonomy check, then the notes; gives
// the checked skills. Throws CommandError with the failing step's text.
std::vector<ExtractedSkill> extract_skills_from_sessions(const std::string& vault, const Clock& clock = system_clock());

struct OnboardingScanProgress {
  std::string stage;  // "preparing", "scanning", "analyzing", "finishing"
  std::optional<std::uint64_t> session_count;  // with "scanning" only
  json::Json to_json() const;
};
using ProgressFn = std::function<void(const OnboardingScanProgress&)>;

// A cached result of less than a day for the same context is returned at once (only
// "finishing" reported); otherwise the whole pipeline runs and its result is cached.
OnboardingScanResult extract_onboarding_scan_from_sessions_with_progress(
    const std::string& vault, const std::optional<OnboardingUserContext>& context, const ProgressFn& progress,
    const Clock& clock = system_clock());

// ~/.velto/onboarding-scan-cache.json without context fields, else
// onboarding-scan-cache.{sha256 of "label:value\n" per present field}.json; nothing
// without a home folder.
std::optional<std::string> scan_cache_path(const std::optional<OnboardingUserContext>& context);
// The cached result when the file reads and is at most 86,400 s old (and not a second or
// more ahead of `now`); nothing otherwise.
std::optional<OnboardingScanResult> read_scan_cache(const std::optional<OnboardingUserContext>& context,
                                                    std::chrono::system_clock::time_point now);
// Replaces the cache file; a failure is ignored (the scan still answers).
void write_scan_cache(const OnboardingScanResult& result, const std::optional<OnboardingUserContext>& context,
                      std::chrono::system_clock::time_point now);

inline constexpr std::int64_t kScanCacheSeconds = 86400;

}  // namespace velto::skill_extraction
