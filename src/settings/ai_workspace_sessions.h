// The AI workspace sessions store: one opaque JSON object in ai-workspace-sessions.json.
#pragma once

#include "core/json.h"

namespace velto::settings {

// The stored object ({} when there is none or the file holds a non-object). Keys come
// back in ascending byte order; a duplicated key keeps its last value. Throws CommandError.
json::Json get_ai_workspace_sessions();
// Writes the object, sorted, pretty, atomically. Nesting deeper than the reader accepts
// is refused, so a save can never make the file unreadable. Throws CommandError.
void save_ai_workspace_sessions(const json::Json& sessions);

inline constexpr int kSessionsMaxDepth = 128;

}  // namespace velto::settings
