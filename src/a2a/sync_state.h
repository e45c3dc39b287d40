// The relay credentials: an address, a bearer token and the relay's base address, taken
// from the environment or from ~/.velto/sync/state.json. The application never writes them.
#pragma once

#include <optional>
#include <string>

namespace velto::a2a {

// The relay service's own origin, used when the environment gives credentials without a
// relay address. A build may set another one.
#ifdef VELTO_DEFAULT_RELAY_URL
inline constexpr const char* DEFAULT_RELAY_URL = VELTO_DEFAULT_RELAY_URL;
#else
inline constexpr const char* DEFAULT_RELAY_URL = "https://relay.velto.app";
#endif

struct A2ASyncState {
  std::string address;   // exactly as configured (case kept, not trimmed)
  std::string token;     // exactly as configured; never logged or put in an error
  std::string relayUrl;  // normalised only when a URL is built
};

// VELTO_A2A_ADDRESS + VELTO_A2A_TOKEN (+ VELTO_A2A_RELAY_URL, else DEFAULT_RELAY_URL),
// else the file under the home folder (all three keys required, no key twice). Nothing
// when neither gives usable credentials; looked up afresh at every call.
std::optional<A2ASyncState> read_sync_state();

}  // namespace velto::a2a
