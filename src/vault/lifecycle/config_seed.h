// The files a vault carries at its root that the application writes itself: the four root
// type notes and the agent guidance files (AGENTS.md and the CLAUDE.md / GEMINI.md shims).
// Guidance files are written only when missing, empty, unreadable or recognised as our own
// text; a file the user wrote or edited is never written.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace velto::vault::config_seed {

struct GuidancePaths {
  std::string agents;  // <vault>/AGENTS.md
  std::string claude;  // <vault>/CLAUDE.md
  std::string gemini;  // <vault>/GEMINI.md
};

enum class AiGuidanceFileState { Managed, Missing, Broken, Custom };

struct AiGuidanceStatus {
  AiGuidanceFileState agents_state = AiGuidanceFileState::Missing;
  AiGuidanceFileState claude_state = AiGuidanceFileState::Missing;
  AiGuidanceFileState gemini_state = AiGuidanceFileState::Missing;
  bool can_restore = false;
};

// "managed", "missing", "broken", "custom".
std::string_view to_string(AiGuidanceFileState state);
// {"agents_state":…, "claude_state":…, "gemini_state":…, "can_restore":…} in that order.
json::Json to_json(const AiGuidanceStatus& status);

// The address of the product's public source-code page, linked from the managed AGENTS.md.
extern const std::string_view kSourceCodeUrl;

// The seeded texts, byte for byte.
const std::string& managed_agents_text();
const std::string& claude_shim_text();
const std::string& gemini_shim_text();
const std::string& type_note_text();
const std::string& note_note_text();
const std::string& mission_note_text();
const std::string& recommendation_note_text();

GuidancePaths guidance_paths(const std::string& vault);

// Writes `text` when nothing is at `path` or it has zero bytes. True when written; throws
// CommandError "Failed to write {}: {}".
bool write_if_missing(const std::string& path, std::string_view text);
// write_if_missing at the vault root; failures are dropped.
void ensure_root_type_definition(const std::string& vault, std::string_view file_name, std::string_view text);

bool matches_claude_shim(std::string_view text);
bool matches_gemini_shim(std::string_view text);
bool root_agents_can_be_replaced(const std::string& path);
bool claude_shim_can_be_replaced(const std::string& path);
bool gemini_shim_can_be_replaced(const std::string& path);

// The refresh rule for an instruction text: empty, one of our earlier texts, or a text
// carrying the marks of our earlier layouts. An edited copy of the current managed text is
// never refreshable.
bool agents_content_can_be_refreshed(std::string_view text);

using ReplacePredicate = bool (*)(const std::string& path);
using Recogniser = bool (*)(std::string_view text);

// Writes `text` when the predicate allows and the file does not already hold it. True when
// written; throws CommandError "Failed to write {}: {}".
bool sync_managed_file(const std::string& path, std::string_view text, ReplacePredicate may_replace);
// AGENTS.md, then CLAUDE.md. True when anything was written; throws on the first failure.
bool sync_required_ai_guidance_files(const std::string& vault);
// The required files, then GEMINI.md.
bool sync_all_ai_guidance_files(const std::string& vault);

// Moves config/agents.md into AGENTS.md. Returns (migrated, removed). The legacy file is
// removed only when it was copied or was empty; a user's text that could not be copied
// (a custom AGENTS.md exists) is kept. Throws "Failed to write AGENTS.md: {}" or
// "Failed to remove config/agents.md: {}".
std::pair<bool, bool> migrate_legacy_agents_file(const std::string& agents_path, const std::string& legacy_path);
// Removes <vault>/config when it is an empty folder. Throws "Failed to inspect {}: {}" /
// "Failed to remove {}: {}".
bool cleanup_empty_config_dir(const std::string& vault);

// Start-up: legacy migration, clean-up, required sync. Never fails.
void migrate_agents_md(const std::string& vault);
// Required sync, then missing type notes. Never fails.
void seed_config_files(const std::string& vault);
// Legacy migration, clean-up, required sync, missing type notes; "Config files repaired".
// Throws the first failure.
std::string repair_config_files(const std::string& vault);

AiGuidanceFileState classify_guidance_file(const std::string& path, Recogniser recognise, ReplacePredicate may_replace);
// Never fails.
AiGuidanceStatus build_ai_guidance_status(const std::string& vault);

}  // namespace velto::vault::config_seed
