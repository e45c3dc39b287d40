#include "mission_cycle/cycle_ingest.h"

namespace velto::mission_cycle {
namespace {

MissionCycleIngestOutcome not_yet() {
  return {MissionCycleIngestOutcome::Kind::Failed, "mission cycle not available yet"};
}

}  // namespace

MissionCycleIngestOutcome ingest_mission_opened(const std::string&, const json::Json&) { return not_yet(); }
MissionCycleIngestOutcome ingest_mission_update(const std::string&, const json::Json&) { return not_yet(); }

}  // namespace velto::mission_cycle
