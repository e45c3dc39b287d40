// Outside entry points: `velto:` links and the global shortcut. Parsing and
// validation live here (headless); the desktop shell delivers URLs and key presses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json.h"
#include "lib/app_state.h"
#include "mission_cycle/mission_id.h"

namespace velto::entry_points {

struct OpenMission {
  std::string mission_id;
};
struct OpenFindExpert {
  std::optional<std::string> q;
};
struct InviteRoutePayload {
  std::optional<std::string> token;
  std::optional<std::string> mission_id;
  std::optional<std::string> key;
};
struct OpenInvite {
  InviteRoutePayload invite;
};
using DeepLinkRoute = std::variant<OpenMission, OpenFindExpert, OpenInvite>;

// The value of `name` in a query ("+" and "%20" read as spaces; empty values skipped).
std::optional<std::string> extract_query_param(std::string_view query, std::string_view name);

// The route of one URL, or nothing. Values are checked against their documented form:
// a mission id must follow the "msn_" rule (else no route); an invite token, mission id
// or key that is not well formed is dropped (null); a search text loses control
// characters and is cut to 512 bytes.
std::optional<DeepLinkRoute> parse_deep_link(std::string_view url);

using mission_cycle::is_valid_mission_id;

// The event name and payload a route is delivered as.
std::pair<std::string, json::Json> route_event(const DeepLinkRoute& route);

// Brings the main window forward (when a shell is present) and emits the route's event.
void dispatch_route(lib::AppState& app, const DeepLinkRoute& route);

// The URLs among command-line arguments that a launch hands over ("velto:" ones).
bool looks_like_deep_link(std::string_view arg);

}  // namespace velto::entry_points
