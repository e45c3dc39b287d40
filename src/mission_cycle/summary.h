// What the mission panel shows of a mission's cycle: the summary (partner, version,
// cycle status, events), the snapshot pair of a version, and the record that the expert
// opened an e-mail invitation draft for the client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "mission_cycle/store.h"

namespace velto::mission_cycle {

struct MissionCycleSummary {
  std::string missionId;
  std::uint32_t version = 1;
  std::string cycleStatus;
  std::string partnerName, partnerEmail, partnerKeyHash;
  std::vector<MissionCycleEvent> events;
};
json::Json to_json(const MissionCycleSummary& summary);

struct MissionCycleSnapshots {
  std::string missionId;
  std::uint32_t version = 0;
  std::string sent, received;
};
json::Json to_json(const MissionCycleSnapshots& snapshots);

// An optional "+" then ASCII digits, at most 4294967295; nothing otherwise.
std::optional<std::uint32_t> parse_version_number(std::string_view text);

// All four check the identifier first (CycleError "invalid mission_id").
MissionCycleSummary mission_cycle_summary(const std::string& vault, std::string_view id);
// The highest v<N> folder (its own type, not a link) holding a received.md file.
std::uint32_t latest_received_version(const std::string& vault, std::string_view id);
MissionCycleSnapshots mission_cycle_snapshots(const std::string& vault, std::string_view id,
                                              std::optional<std::uint32_t> version);
// Adds an "invite_composed" event (and the partner's name and e-mail while the store has
// none), then gives the summary afresh.
MissionCycleSummary record_email_invite_composed(const std::string& vault, std::string_view id,
                                                 std::string_view recipient_email, std::string_view recipient_name);

}  // namespace velto::mission_cycle
