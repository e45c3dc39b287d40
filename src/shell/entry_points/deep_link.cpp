/*
 * Turns a velto: URL into a typed route, and the route into an event for the page. parse_deep_link
 * takes off the scheme and outer slashes, splits off the query, picks the route by its path and
 * checks the values. route_event gives the route its event name and JSON payload, and
 * dispatch_route emits them. Of the percent escapes only %20 is decoded; the others reach the
 * checks and the page as written.
 */
#include "shell/entry_points/deep_link.h"

#include "core/text.h"

namespace velto::entry_points {
namespace {

std::optional<std::string> keep_if(std::optional<std::string> v, bool (*ok)(std::string_view)) {
  if (v && !ok(*v)) return std::nullopt;
  return v;
}

bool valid_token(std::string_view s) { return text::url_safe_token(s, 256); }
bool valid_key(std::string_view s) { return text::url_safe_token(s, 256); }
bool valid_mission(std::string_view s) { return is_valid_mission_id(s); }

std::string clean_query_text(std::string q) {
  std::string out;
  // The bytes are read as unsigned because those of a multi-byte UTF-8 character are 0x80 and up;
  // as signed chars they would be negative and fail the 0x20 test.
  for (unsigned char c : q)
    if (c >= 0x20 && c != 0x7f) out.push_back(static_cast<char>(c));
  if (out.size() > 512) {
    // With 511 ASCII bytes and then a two-byte character, the cut leaves that character's lead
    // byte last, and the final check removes it, giving 511 bytes.
    out.resize(512);
    // do not leave half a UTF-8 sequence at the end
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80)) out.pop_back();
  }
  return out;
}

InviteRoutePayload invite_from_query(const std::optional<std::string>& query) {
  InviteRoutePayload p;
  if (!query) return p;
  p.token = extract_query_param(*query, "token");
  p.mission_id = extract_query_param(*query, "missionId");
  // The second spelling is tried when the first is missing or empty, as an empty value counts as
  // not found.
  if (!p.mission_id) p.mission_id = extract_query_param(*query, "mission_id");
  p.key = extract_query_param(*query, "key");
  return p;
}

}  // namespace

std::optional<std::string> extract_query_param(std::string_view query, std::string_view name) {
  std::string prefix = std::string(name) + "=";
  for (const auto& seg : text::split(query, '&')) {
    // The name must start the segment, so "xq=1" is no value for "q".
    if (!text::starts_with(seg, prefix)) continue;
    std::string v = seg.substr(prefix.size());
    for (auto& c : v)
      if (c == '+') c = ' ';
    std::string out;
    for (std::size_t i = 0; i < v.size();) {
      // compare stops at the end of the string, so a trailing "%2" is copied as it stands.
      if (v.compare(i, 3, "%20") == 0) {
        out.push_back(' ');
        i += 3;
      } else {
        out.push_back(v[i++]);
      }
    }
    // An empty value does not end the search: "q=&q=go" gives "go".
    if (!out.empty()) return out;
  }
  return std::nullopt;
}

std::optional<DeepLinkRoute> parse_deep_link(std::string_view url) {
  std::string_view rest;
  if (text::starts_with(url, "velto://")) rest = url.substr(8);
  else if (text::starts_with(url, "velto:")) rest = url.substr(6);
  else return std::nullopt;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::string_view path = rest;
  std::optional<std::string> query;
  // The query is split off before trailing slashes are trimmed, so a slash that ends a query value
  // is kept.
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    path = rest.substr(0, q);
    query = std::string(rest.substr(q + 1));
  }
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return std::nullopt;

  if (text::starts_with(path, "mission/")) {
    std::string id = text::trim(path.substr(8));
    if (id.empty() || !is_valid_mission_id(id)) return std::nullopt;
    return OpenMission{id};
  }
  if (path == "find" || path == "find-expert") {
    OpenFindExpert r;
    if (query) r.q = extract_query_param(*query, "q");
    if (r.q) {
      r.q = clean_query_text(*r.q);
      if (r.q->empty()) r.q.reset();
    }
    return r;
  }
  InviteRoutePayload invite;
  if (path == "invite") {
    invite = invite_from_query(query);
  } else if (text::starts_with(path, "invite/")) {
    std::string token = text::trim(path.substr(7));
    invite = invite_from_query(query);
    // A token in the path wins over one in the query; a path token of only spaces leaves the
    // query's in place.
    if (!token.empty()) invite.token = token;
  } else {
    return std::nullopt;
  }
  invite.token = keep_if(invite.token, valid_token);
  invite.mission_id = keep_if(invite.mission_id, valid_mission);
  invite.key = keep_if(invite.key, valid_key);
  return OpenInvite{invite};
}

std::pair<std::string, json::Json> route_event(const DeepLinkRoute& route) {
  if (auto* m = std::get_if<OpenMission>(&route)) return {"velto://open-mission", m->mission_id};
  if (auto* f = std::get_if<OpenFindExpert>(&route)) return {"velto://open-find-expert", json::opt(f->q)};
  const auto& i = std::get<OpenInvite>(route).invite;
  json::Json p = json::Json::object();
  // Missing values are written as null, so the page finds all three keys in every invite payload.
  p["token"] = json::opt(i.token);
  p["missionId"] = json::opt(i.mission_id);
  p["key"] = json::opt(i.key);
  return {"velto://open-invite", p};
}

void dispatch_route(lib::AppState& app, const DeepLinkRoute& route) {
  // Failing to bring the window forward must not cost the page its event, so each step catches its
  // own exceptions.
  if (app.shell) {
    try {
      app.shell->present_main_window();
    } catch (...) {
    }
  }
  auto [event, payload] = route_event(route);
  try {
    app.events().emit(event, payload);
  } catch (...) {
  }
}

// Only the scheme is tested here; parse_deep_link may still find no route in the argument.
bool looks_like_deep_link(std::string_view arg) { return text::starts_with(arg, "velto:"); }

}  // namespace velto::entry_points
