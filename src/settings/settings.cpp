/*
 * Loads, cleans and stores the application's settings record as JSON. A read resolves the path,
 * checks the bytes, parses them into the record and normalises it; a save normalises first, then
 * serialises and replaces the file, so stale or odd values are dropped in both directions. Reads
 * may fall back to a file in the data folder, but writes go only to the config folder, so after
 * the first save the config copy wins. Nothing is cached: each get_settings call goes back to the
 * disk, and a save replaces the whole record instead of merging into it.
 */
#include "settings/settings.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"

namespace velto::settings {
using json::Json;

namespace {

// Returns the trimmed, ASCII-lowered word, not the text as given, when it equals one of `allowed`.
// The comparison is exact, so the allowed words must themselves be lower case. With {"dark",
// "light"}, " Dark " gives "dark" and "system" gives nothing.
std::optional<std::string> lowered_if(const std::optional<std::string>& v,
                                      std::initializer_list<std::string_view> allowed) {
  if (!v) return std::nullopt;
  auto s = text::ascii_lower(text::trim(*v));
  for (auto a : allowed)
    if (s == a) return s;
  return std::nullopt;
}

// Treats a stored 0 like an absent value, so code reading the field has a single "not set" case to
// handle.
std::optional<std::uint32_t> non_zero(std::optional<std::uint32_t> v) {
  if (v && *v == 0) return std::nullopt;
  return v;
}

}  // namespace

AiWorkspaceConversationSetting conversation_from_json(const Json& v) {
  // The order of these names matters: a record may also come as an array, whose elements are
  // matched by position. [true, "c", "x", "C"] gives archived = true, id = "c", target_id = "x"
  // and title = "C".
  json::RecordReader r(v, "AiWorkspaceConversationSetting", {"archived", "id", "target_id", "title"});
  AiWorkspaceConversationSetting c;
  c.archived = r.opt_bool("archived");
  // A conversation without an id or a title is a decoding error that fails the whole settings
  // read, whereas a blank one passes here and is dropped later by normalize_settings.
  c.id = r.req_string("id");
  c.target_id = r.opt_string("target_id");
  c.title = r.req_string("title");
  return c;
}

Json to_json(const AiWorkspaceConversationSetting& c) {
  Json j = Json::object();
  j["archived"] = json::opt(c.archived);
  j["id"] = c.id;
  j["target_id"] = json::opt(c.target_id);
  j["title"] = c.title;
  return j;
}

Settings settings_from_json(const Json& v) {
  // The names are in array-form order, so theme_mode is element 11 counting from zero. Inserting a
  // name in the middle shifts the meaning of later elements in array-form records. Keys outside
  // this list are skipped.
  json::RecordReader r(
      v, "Settings",
      {"auto_pull_interval_minutes", "git_enabled", "autogit_enabled", "autogit_idle_threshold_seconds",
       "autogit_inactive_threshold_seconds", "auto_advance_inbox_after_organize", "telemetry_consent",
       "crash_reporting_enabled", "analytics_enabled", "anonymous_id", "release_channel", "theme_mode",
       "ui_language", "note_width_mode", "initial_h1_auto_rename_enabled", "ai_features_enabled",
       "default_ai_agent", "default_ai_target", "ai_model_providers", "ai_workspace_conversations",
       "hide_gitignored_files", "all_notes_show_pdfs", "all_notes_show_images", "all_notes_show_unsupported",
       "expert_display_name"});
  Settings s;
  // Negative, fractional or too large numbers are rejected, not clamped: -1, 1.5 and 4294967296
  // each fail the read.
  s.auto_pull_interval_minutes = r.opt_u32("auto_pull_interval_minutes");
  s.git_enabled = r.opt_bool("git_enabled");
  s.autogit_enabled = r.opt_bool("autogit_enabled");
  s.autogit_idle_threshold_seconds = r.opt_u32("autogit_idle_threshold_seconds");
  s.autogit_inactive_threshold_seconds = r.opt_u32("autogit_inactive_threshold_seconds");
  s.auto_advance_inbox_after_organize = r.opt_bool("auto_advance_inbox_after_organize");
  s.telemetry_consent = r.opt_bool("telemetry_consent");
  s.crash_reporting_enabled = r.opt_bool("crash_reporting_enabled");
  s.analytics_enabled = r.opt_bool("analytics_enabled");
  s.anonymous_id = r.opt_string("anonymous_id");
  s.release_channel = r.opt_string("release_channel");
  s.theme_mode = r.opt_string("theme_mode");
  s.ui_language = r.opt_string("ui_language");
  s.note_width_mode = r.opt_string("note_width_mode");
  s.initial_h1_auto_rename_enabled = r.opt_bool("initial_h1_auto_rename_enabled");
  s.ai_features_enabled = r.opt_bool("ai_features_enabled");
  s.default_ai_agent = r.opt_string("default_ai_agent");
  s.default_ai_target = r.opt_string("default_ai_target");
  // A saved file holds null here when there is no list, and that must read back as absent and not
  // reach the array check.
  if (auto* p = r.get("ai_model_providers")) {
    if (!p->is_array()) json::type_mismatch(*p, "a sequence");
    std::vector<ai_models::AiModelProvider> list;
    // One malformed provider throws and so loses the whole record; entries are not skipped at this
    // stage.
    for (const auto& e : *p) list.push_back(ai_models::provider_from_json(e));
    s.ai_model_providers = std::move(list);
  }
  if (auto* c = r.get("ai_workspace_conversations")) {
    if (!c->is_array()) json::type_mismatch(*c, "a sequence");
    std::vector<AiWorkspaceConversationSetting> list;
    for (const auto& e : *c) list.push_back(conversation_from_json(e));
    s.ai_workspace_conversations = std::move(list);
  }
  s.hide_gitignored_files = r.opt_bool("hide_gitignored_files");
  s.all_notes_show_pdfs = r.opt_bool("all_notes_show_pdfs");
  s.all_notes_show_images = r.opt_bool("all_notes_show_images");
  s.all_notes_show_unsupported = r.opt_bool("all_notes_show_unsupported");
  s.expert_display_name = r.opt_string("expert_display_name");
  return s;
}

// Keys come out in the order they are assigned here, so this sequence is also the layout of the
// saved file. A new field needs a line here, one in settings_from_json and a name in its key list.
Json to_json(const Settings& s) {
  Json j = Json::object();
  j["auto_pull_interval_minutes"] = json::opt(s.auto_pull_interval_minutes);
  j["git_enabled"] = json::opt(s.git_enabled);
  j["autogit_enabled"] = json::opt(s.autogit_enabled);
  j["autogit_idle_threshold_seconds"] = json::opt(s.autogit_idle_threshold_seconds);
  j["autogit_inactive_threshold_seconds"] = json::opt(s.autogit_inactive_threshold_seconds);
  j["auto_advance_inbox_after_organize"] = json::opt(s.auto_advance_inbox_after_organize);
  j["telemetry_consent"] = json::opt(s.telemetry_consent);
  j["crash_reporting_enabled"] = json::opt(s.crash_reporting_enabled);
  j["analytics_enabled"] = json::opt(s.analytics_enabled);
  j["anonymous_id"] = json::opt(s.anonymous_id);
  j["release_channel"] = json::opt(s.release_channel);
  j["theme_mode"] = json::opt(s.theme_mode);
  j["ui_language"] = json::opt(s.ui_language);
  j["note_width_mode"] = json::opt(s.note_width_mode);
  j["initial_h1_auto_rename_enabled"] = json::opt(s.initial_h1_auto_rename_enabled);
  j["ai_features_enabled"] = json::opt(s.ai_features_enabled);
  j["default_ai_agent"] = json::opt(s.default_ai_agent);
  j["default_ai_target"] = json::opt(s.default_ai_target);
  // An absent list is written as null and an empty one as []; after normalize_settings only the
  // null form is left.
  if (s.ai_model_providers) {
    Json a = Json::array();
    for (const auto& p : *s.ai_model_providers) a.push_back(ai_models::to_json(p));
    j["ai_model_providers"] = a;
  } else {
    j["ai_model_providers"] = nullptr;
  }
  if (s.ai_workspace_conversations) {
    Json a = Json::array();
    for (const auto& c : *s.ai_workspace_conversations) a.push_back(to_json(c));
    j["ai_workspace_conversations"] = a;
  } else {
    j["ai_workspace_conversations"] = nullptr;
  }
  j["hide_gitignored_files"] = json::opt(s.hide_gitignored_files);
  j["all_notes_show_pdfs"] = json::opt(s.all_notes_show_pdfs);
  j["all_notes_show_images"] = json::opt(s.all_notes_show_images);
  j["all_notes_show_unsupported"] = json::opt(s.all_notes_show_unsupported);
  j["expert_display_name"] = json::opt(s.expert_display_name);
  return j;
}

std::optional<std::string> normalize_theme_mode(const std::optional<std::string>& v) {
  return lowered_if(v, {"dark", "light"});
}
std::optional<std::string> normalize_note_width_mode(const std::optional<std::string>& v) {
  return lowered_if(v, {"wide", "normal"});
}
// "alpha" is the only channel ever stored; any other word, "stable" included, becomes absent.
std::optional<std::string> normalize_release_channel(const std::optional<std::string>& v) {
  return lowered_if(v, {"alpha"});
}
// Only the full identifiers match: "Claude_Code" is accepted after lowering, but "claude" is
// dropped, not mapped to the nearest agent.
std::optional<std::string> normalize_default_ai_agent(const std::optional<std::string>& v) {
  return lowered_if(v, {"claude_code", "codex", "gemini", "opencode", "pi"});
}

// Takes the record by value so that list entries can be moved out of it. Bad values are removed
// without an error. auto_pull_interval_minutes is left alone, so a 0 there survives, unlike in the
// two autogit thresholds.
Settings normalize_settings(Settings s) {
  s.autogit_idle_threshold_seconds = non_zero(s.autogit_idle_threshold_seconds);
  s.autogit_inactive_threshold_seconds = non_zero(s.autogit_inactive_threshold_seconds);
  s.anonymous_id = text::normalize_optional_string(s.anonymous_id);
  s.release_channel = normalize_release_channel(s.release_channel);
  s.theme_mode = normalize_theme_mode(s.theme_mode);
  s.ui_language = normalize_ui_language(s.ui_language);
  s.note_width_mode = normalize_note_width_mode(s.note_width_mode);
  s.default_ai_agent = normalize_default_ai_agent(s.default_ai_agent);
  s.default_ai_target = text::normalize_optional_string(s.default_ai_target);
  s.expert_display_name = text::normalize_optional_string(s.expert_display_name);
  if (s.ai_model_providers) {
    std::vector<ai_models::AiModelProvider> kept;
    // Each entry is moved from, which is fine because the old list is replaced as a whole just
    // below. A provider that normalises to nothing is left out.
    for (auto& p : *s.ai_model_providers)
      if (auto n = ai_models::normalize_ai_model_provider(std::move(p))) kept.push_back(std::move(*n));
    // A list with no entries left becomes absent, so there is one form for "none".
    s.ai_model_providers = kept.empty() ? std::nullopt : std::optional(std::move(kept));
  }
  if (s.ai_workspace_conversations) {
    std::vector<AiWorkspaceConversationSetting> kept;
    for (auto& c : *s.ai_workspace_conversations) {
      // Trimming comes before the empty check, so a title of "   " counts as empty and drops the
      // conversation.
      c.id = text::trim(c.id);
      c.title = text::trim(c.title);
      if (c.id.empty() || c.title.empty()) continue;
      c.target_id = text::normalize_optional_string(c.target_id);
      // This tests whether a value is present, not whether it is true: a stored true stays, and
      // only an absent flag becomes false.
      if (!c.archived) c.archived = false;
      kept.push_back(std::move(c));
    }
    s.ai_workspace_conversations = kept.empty() ? std::nullopt : std::optional(std::move(kept));
  }
  return s;
}

// Only builds the path; it neither checks nor creates anything, so a writer must make the folder
// first.
std::string preferred_app_config_path(std::string_view file_name) {
  auto base = paths::config_dir();
  if (!base) throw CommandError("Could not determine config directory");
  return paths::join(paths::join(*base, kAppFolder), file_name);
}

std::string resolve_existing_or_preferred_app_config_path(std::string_view file_name) {
  auto preferred = preferred_app_config_path(file_name);
  if (fs::exists(preferred)) return preferred;
  auto data = paths::data_dir();
  if (!data) throw CommandError("Could not determine config directory");
  auto second = paths::join(paths::join(*data, kAppFolder), file_name);
  if (fs::exists(second)) return second;
  // With neither file present the result names a file that does not exist, so callers have to
  // check again before opening it.
  return preferred;
}

Settings get_settings() {
  auto path = resolve_existing_or_preferred_app_config_path("settings.json");
  // Checked apart from reading, so that a first start is not an error while a path that exists but
  // cannot be read is.
  if (!fs::exists(path)) return Settings{};
  std::error_code ec;
  auto bytes = fs::read_file(path, ec);
  if (ec) fail("Failed to read settings: {}", fs::error_text(ec));
  // Done before parsing, so that bad bytes are reported as a read failure and not as a parse
  // failure.
  if (!text::is_valid_utf8(bytes)) fail("Failed to read settings: stream did not contain valid UTF-8");
  Settings s;
  try {
    // Duplicate keys are refused; otherwise one of two conflicting values would be picked
    // silently.
    s = settings_from_json(json::parse(bytes, {.reject_duplicate_keys = true}));
  } catch (const std::exception& e) {
    fail("Failed to parse settings: {}", e.what());
  }
  return normalize_settings(std::move(s));
}

void save_settings(Settings settings) {
  // Uses the preferred path and not the resolved one, so settings read from the data folder are
  // saved into the config folder.
  auto path = preferred_app_config_path("settings.json");
  if (auto ec = fs::create_dirs(fs::parent(path))) fail("Failed to create config directory: {}", fs::error_text(*ec));
  auto normalized = normalize_settings(std::move(settings));
  std::string bytes;
  try {
    // The full text is built before the file is touched, so a record that cannot be serialised
    // leaves the old settings in place.
    bytes = json::dump_pretty(to_json(normalized));
  } catch (const std::exception& e) {
    fail("Failed to serialize settings: {}", e.what());
  }
  // Provider headers may hold credentials: the file is the user's alone. An older file
  // is narrowed first, so the replacement (which keeps the mode) never opens up.
  if (fs::exists(path)) ::chmod(path.c_str(), 0600);
  // Replaced atomically, so a reader never sees a half-written file.
  if (auto ec = fs::atomic_write(path, bytes, {.default_mode = 0600}))
    fail("Failed to write settings: {}", fs::error_text(*ec));
}

// Gives false only when the file holds an explicit false. A failed read is swallowed and answered
// with true, so callers get no error from a broken settings file. The file is read on each call.
bool hide_gitignored_files() {
  try {
    return get_settings().hide_gitignored_files.value_or(true);
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace velto::settings
