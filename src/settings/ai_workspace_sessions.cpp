/*
 * Loads and saves one JSON object as a settings file, throwing a worded error when a step fails.
 * Both directions sort the keys and share one depth limit. A save checks and serialises the whole
 * value before it replaces the file.
 */
#include "settings/ai_workspace_sessions.h"

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "settings/settings.h"

namespace velto::settings {
using json::Json;

namespace {
constexpr const char* kFile = "ai-workspace-sessions.json";
}

Json get_ai_workspace_sessions() {
  // Reading and saving find their path through different helpers, so do not assume that both name
  // the same file.
  auto path = resolve_existing_or_preferred_app_config_path(kFile);
  if (!fs::exists(path)) return Json::object();
  std::error_code ec;
  auto bytes = fs::read_file(path, ec);
  if (ec) fail("Failed to read AI workspace sessions: {}", fs::error_text(ec));
  // Checked before parsing, so bad bytes are reported as a read failure and not a parse failure.
  if (!text::is_valid_utf8(bytes))
    fail("Failed to read AI workspace sessions: stream did not contain valid UTF-8");
  Json v;
  try {
    v = json::parse(bytes, {.reject_duplicate_keys = false, .max_depth = kSessionsMaxDepth});
  } catch (const std::exception& e) {
    fail("Failed to parse AI workspace sessions: {}", e.what());
  }
  if (!v.is_object()) return Json::object();
  return json::sorted(v);
}

void save_ai_workspace_sessions(const Json& sessions) {
  auto path = preferred_app_config_path(kFile);
  if (!sessions.is_object()) fail("AI workspace sessions must be a JSON object");
  // Refusals come before the folder is created, so a rejected save leaves the disk untouched.
  if (json::depth(sessions) > kSessionsMaxDepth)
    fail("AI workspace sessions nest deeper than {} levels and would not be readable back",
         kSessionsMaxDepth);
  if (auto ec = fs::create_dirs(fs::parent(path))) fail("Failed to create config directory: {}", fs::error_text(*ec));
  std::string bytes;
  try {
    bytes = json::dump_pretty(json::sorted(sessions));
  } catch (const std::exception& e) {
    fail("Failed to serialize AI workspace sessions: {}", e.what());
  }
  if (auto ec = fs::atomic_write(path, bytes)) fail("Failed to write AI workspace sessions: {}", fs::error_text(*ec));
}

}  // namespace velto::settings
