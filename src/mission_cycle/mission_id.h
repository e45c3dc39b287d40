// The mission identifier rule, shared by deep links, the inbox and the mission cycle.
#pragma once

#include <string_view>

namespace velto::mission_cycle {

// "msn_" then ASCII letters, digits, "_" or "-", 7 to 68 bytes in all.
bool is_valid_mission_id(std::string_view id);

}  // namespace velto::mission_cycle
