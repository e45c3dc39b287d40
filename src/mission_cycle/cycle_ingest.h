// The ingest of the client's signed "mission/opened" and "mission/update" messages, as
// the relay inbox poll hands them over one payload at a time. An opening is recorded in
// the cycle store; an update, once its signature, its reach (no protected metadata, not
// the supervision trace) and its base text check out, is applied to the mission note.
#pragma once

#include <string>
#include <vector>

#include "core/json.h"
#include "mission_cycle/messages.h"
#include "mission_cycle/store.h"

namespace velto::mission_cycle {

struct CycleIngestOutcome {
  // Every kind but Failed is acknowledged to the relay; Failed is delivered again.
  enum class Kind { Updated, Opened, AlreadySeen, Rejected, Ignored, Failed };
  Kind kind;
  std::string text;  // the reason of Ignored, the error of Failed
};

CycleIngestOutcome ingest_mission_opened(const std::string& vault, const json::Json& payload);
CycleIngestOutcome ingest_mission_update(const std::string& vault, const json::Json& payload);

// A refusal of an update: id "rejected:<messageId>", the message's mission, version,
// sender and time.
MissionCycleEvent reject_event(const MissionUpdateParams& message, MissionCycleEventType type, std::string summary,
                               std::vector<std::string> fields);
// The protected keys and the supervision-trace heading that any member (or the heading
// line) of an operation mentions, sorted, without repeats.
std::vector<std::string> protected_fields_in_delta(const std::vector<MissionDeltaOperation>& operations);
// Applies the section operations in order (replace the first section of that heading,
// else append it). CycleError (invalid input) for an unsupported type or a blank
// heading or body.
std::string apply_delta(std::string_view text, const std::vector<MissionDeltaOperation>& operations);

}  // namespace velto::mission_cycle
