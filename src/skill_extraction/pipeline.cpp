/*
 * Joins the steps from session files to a result, in two forms: one writes skills into the vault,
 * the other returns an onboarding draft and reports progress. Both check the folder, gather a
 * sample, ask the agent and check its answer against the taxonomy. The onboarding form first looks
 * for a recent result in a cache file chosen by the user context, and stores a new one at the end.
 * Cache trouble is never reported; it only costs a new scan.
 */
#include "skill_extraction/pipeline.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/crypto.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "skill_extraction/answer.h"
#include "skill_extraction/sessions.h"
#include "skill_extraction/vault_writer.h"

namespace velto::skill_extraction {
namespace {

// A missing path and a path to a plain file give the same error. A link to a folder passes,
// because stat follows links.
void require_folder(const std::string& vault) {
  struct stat st {};
  if (::stat(vault.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw CommandError(fmt::format("Vault path '{}' is not a directory", vault));
}

// One source without sessions is fine; only when both are empty does the run stop, before any
// agent is started.
std::vector<SessionFile> find_sessions() {
  auto claude = scan_claude_projects();
  auto codex = scan_codex_sessions();
  if (claude.empty() && codex.empty())
    throw CommandError("No AI sessions found in ~/.claude/projects or ~/.codex/sessions");
  return join_newest_first(std::move(claude), std::move(codex));
}

LlmResponse checked_answer(std::string_view sample, const std::optional<OnboardingUserContext>& context) {
  auto response = parse_extraction_response(invoke_claude_extractor(sample, context));
  validate_against_taxonomy(response);
  return response;
}

// Nanoseconds in 64 bits reach to the year 2262.
std::int64_t unix_ns(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

struct CachedOnboardingScan {
  std::int64_t cached_at_ns = 0;
  OnboardingScanResult result;
};

// Both keys are required, and an array must have exactly two values. Each failure throws, which
// the cache reader turns into a miss.
CachedOnboardingScan read_cached(const json::Json& v) {
  json::RecordReader r(v, "CachedOnboardingScan", {{"cached_at"}, {"result"}}, json::RecordReader::Arrays::Exact);
  const json::Json& at = r.require("cached_at");
  auto ns = time::parse_rfc3339_ns(json::as_string(at));
  if (!ns) throw json::DecodeError("invalid value: cached_at is not an RFC 3339 date-time", &at);
  return {*ns, read_onboarding_scan_result(r.require("result"))};
}

}  // namespace

// The folder is checked first, so a wrong path fails before the slow agent run. The clock is read
// only once the answer is in.
std::vector<ExtractedSkill> extract_skills_from_sessions(const std::string& vault, const Clock& clock) {
  require_folder(vault);
  auto sample = aggregate_sessions_sample(find_sessions(), kSampleBudget);
  auto response = checked_answer(sample, std::nullopt);
  write_skills_to_vault(vault, response, clock());
  // The list is a member of a local, which a plain return would copy, hence the explicit move.
  return std::move(response.skills);
}

json::Json OnboardingScanProgress::to_json() const {
  json::Json out{{"stage", stage}};
  if (session_count) out["sessionCount"] = *session_count;
  return out;
}

// A fresh scan reports preparing, scanning, analyzing and finishing, in that order; an exception
// ends the sequence early. The vault is only checked to be a folder, and the result goes to the
// cache and the caller.
OnboardingScanResult extract_onboarding_scan_from_sessions_with_progress(
    const std::string& vault, const std::optional<OnboardingUserContext>& context, const ProgressFn& progress,
    const Clock& clock) {
  require_folder(vault);
  // A hit reports "finishing" alone, so a listener cannot count on seeing the earlier stages.
  if (auto cached = read_scan_cache(context, clock())) {
    progress({"finishing", std::nullopt});
    return std::move(*cached);
  }
  progress({"preparing", std::nullopt});
  auto sessions = find_sessions();
  auto sample = aggregate_sessions_sample(sessions, kSampleBudget);
  progress({"scanning", sessions.size()});
  // Same steps as checked_answer, kept apart so that "analyzing" can be reported between the run
  // and the parsing.
  auto answer = invoke_claude_extractor(sample, context);
  progress({"analyzing", std::nullopt});
  auto response = parse_extraction_response(answer);
  validate_against_taxonomy(response);
  progress({"finishing", std::nullopt});
  auto result = to_onboarding_scan_result(response);
  // The clock is read again, so the age counts from the end of the scan. A failed scan has thrown
  // before this point and leaves the cache as it was.
  write_scan_cache(result, context, clock());
  return result;
}

// Reader and writer both get the path here, so they agree on the file for a given context.
std::optional<std::string> scan_cache_path(const std::optional<OnboardingUserContext>& context) {
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  const std::string folder = paths::join(*home, ".velto");
  if (!context || context->empty()) return paths::join(folder, "onboarding-scan-cache.json");
  // The labels keep equal values in different fields apart: name "A" with country "FR" gives
  // "name:A\ncountry:FR\n". Changing a label or the order gives other file names, and existing
  // caches are no longer found.
  std::string key;
  auto add = [&](std::string_view label, const std::optional<std::string>& v) {
    if (v) key += fmt::format("{}:{}\n", label, *v);
  };
  add("name", context->display_name);
  add("company", context->company_name);
  add("ape", context->ape_label);
  add("country", context->country);
  add("siret", context->siret);
  // Hashing gives a name of fixed length whatever characters the values hold, and keeps the user's
  // details out of it.
  return paths::join(folder, fmt::format("onboarding-scan-cache.{}.json", crypto::sha256_hex(key)));
}

std::optional<OnboardingScanResult> read_scan_cache(const std::optional<OnboardingUserContext>& context,
                                                    std::chrono::system_clock::time_point now) {
  auto path = scan_cache_path(context);
  if (!path) return std::nullopt;
  std::error_code ec;
  std::string text = fs::read_file(*path, ec);
  // A missing file is the usual case on a first scan and ends here too.
  if (ec || !text::is_valid_utf8(text)) return std::nullopt;
  CachedOnboardingScan cached;
  try {
    cached = json::read_text(text, read_cached, kMaxRecordDepth);
  } catch (const std::exception&) {
    return std::nullopt;  // an unusable file only means a fresh scan
  }
  // Whole seconds, truncated toward zero: half a second ahead is age 0.
  const std::int64_t age = (unix_ns(now) - cached.cached_at_ns) / 1000000000;
  // An age equal to the limit still counts. A time 1.5 seconds ahead gives -1 and is refused, so a
  // clock set back cannot keep an old result alive.
  if (age < 0 || age > kScanCacheSeconds) return std::nullopt;
  return std::move(cached.result);
}

// Write failures are ignored because the scan itself has succeeded and its result is returned
// anyway. The folder is created before the write, since it may not exist yet.
void write_scan_cache(const OnboardingScanResult& result, const std::optional<OnboardingUserContext>& context,
                      std::chrono::system_clock::time_point now) {
  auto path = scan_cache_path(context);
  if (!path) return;
  json::Json doc{{"cached_at", time::format_instant(unix_ns(now), "Z")}, {"result", to_json(result)}};
  (void)fs::create_dirs(fs::parent(*path));
  (void)fs::atomic_write(*path, json::dump_pretty(doc));
}

}  // namespace velto::skill_extraction
