/*
 * Checks length and prefix before each remaining byte; the limits leave 3 to 64 characters after
 * "msn_", and non-ASCII bytes are refused.
 */
#include "mission_cycle/mission_id.h"

#include "core/text.h"

namespace velto::mission_cycle {

bool is_valid_mission_id(std::string_view id) {
  if (id.size() < 7 || id.size() > 68 || !text::starts_with(id, "msn_")) return false;
  for (unsigned char c : id.substr(4)) {
    bool ascii_alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!(ascii_alnum || c == '_' || c == '-')) return false;
  }
  return true;
}

}  // namespace velto::mission_cycle
