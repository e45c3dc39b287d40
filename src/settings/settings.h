// The settings store: `settings.json` in the application folder, 25 optional keys,
// normalised on every read and write; plus the application-folder path rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai_models/provider.h"
#include "core/json.h"

namespace velto::settings {

inline constexpr const char* kAppFolder = "com.velto.com";

struct AiWorkspaceConversationSetting {
  std::optional<bool> archived;
  std::string id;
  std::optional<std::string> target_id;
  std::string title;
};

struct Settings {
  std::optional<std::uint32_t> auto_pull_interval_minutes;
  std::optional<bool> git_enabled;
  std::optional<bool> autogit_enabled;
  std::optional<std::uint32_t> autogit_idle_threshold_seconds;
  std::optional<std::uint32_t> autogit_inactive_threshold_seconds;
  std::optional<bool> auto_advance_inbox_after_organize;
  std::optional<bool> telemetry_consent;
  std::optional<bool> crash_reporting_enabled;
  std::optional<bool> analytics_enabled;
  std::optional<std::string> anonymous_id;
  std::optional<std::string> release_channel;
  std::optional<std::string> theme_mode;
  std::optional<std::string> ui_language;
  std::optional<std::string> note_width_mode;
  std::optional<bool> initial_h1_auto_rename_enabled;
  std::optional<bool> ai_features_enabled;
  std::optional<std::string> default_ai_agent;
  std::optional<std::string> default_ai_target;
  std::optional<std::vector<ai_models::AiModelProvider>> ai_model_providers;
  std::optional<std::vector<AiWorkspaceConversationSetting>> ai_workspace_conversations;
  std::optional<bool> hide_gitignored_files;
  std::optional<bool> all_notes_show_pdfs;
  std::optional<bool> all_notes_show_images;
  std::optional<bool> all_notes_show_unsupported;
  std::optional<std::string> expert_display_name;
};

// Record readers (object or 25-element array; json::DecodeError on a bad shape) and writers
// (all keys, table order, null for absent values).
Settings settings_from_json(const json::Json& v);
json::Json to_json(const Settings& s);
AiWorkspaceConversationSetting conversation_from_json(const json::Json& v);
json::Json to_json(const AiWorkspaceConversationSetting& c);

// Reads settings.json afresh; a missing file gives all fields absent. Throws CommandError.
Settings get_settings();
// Writes the normalised record (atomically). Throws CommandError.
void save_settings(Settings settings);
// Pure: applies every field's normalisation rule.
Settings normalize_settings(Settings settings);

std::optional<std::string> normalize_theme_mode(const std::optional<std::string>& v);
std::optional<std::string> normalize_note_width_mode(const std::optional<std::string>& v);
std::optional<std::string> normalize_release_channel(const std::optional<std::string>& v);
std::optional<std::string> normalize_default_ai_agent(const std::optional<std::string>& v);
// The canonical locale code for an accepted form ("FR_fr" -> "fr-FR"), else nothing.
std::optional<std::string> normalize_ui_language(const std::optional<std::string>& v);

// <config>/com.velto.com/<file>; throws CommandError "Could not determine config directory".
std::string preferred_app_config_path(std::string_view file_name);
// The preferred file if it exists, else the same name under the data folder if that
// exists, else the preferred path.
std::string resolve_existing_or_preferred_app_config_path(std::string_view file_name);

// Whether vault listings hide git-ignored files: on when absent or unreadable.
bool hide_gitignored_files();

}  // namespace velto::settings
