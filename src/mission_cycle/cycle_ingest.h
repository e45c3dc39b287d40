// The mission cycle's ingest of signed "mission/opened" and "mission/update" messages.
// Until the cycle store exists, both answer Failed, so such messages stay in the relay
// inbox (unacknowledged) and are handled once it does.
#pragma once

#include <string>

#include "core/json.h"

namespace velto::mission_cycle {

struct MissionCycleIngestOutcome {
  enum class Kind { Updated, Opened, Duplicate, Rejected, Skipped, Failed };
  Kind kind;
  std::string text;  // the reason of Skipped, the error of Failed
};

MissionCycleIngestOutcome ingest_mission_opened(const std::string& vault, const json::Json& payload);
MissionCycleIngestOutcome ingest_mission_update(const std::string& vault, const json::Json& payload);

}  // namespace velto::mission_cycle
