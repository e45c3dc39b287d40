/*
 * Takes the credentials from the environment when both address and token are set there, and
 * otherwise from state.json alone, so an address from one source is never paired with a token from
 * the other.
 */
#include "a2a/sync_state.h"

#include <cstdlib>

#include "core/fs.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/text.h"

namespace velto::a2a {
namespace {

// An empty variable gives an empty string, which still counts as set; one that is not valid UTF-8
// is treated as unset.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !text::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<A2ASyncState> read_sync_state() {
  if (auto address = env_text("VELTO_A2A_ADDRESS")) {
    if (auto token = env_text("VELTO_A2A_TOKEN"))
      return A2ASyncState{*address, *token, env_text("VELTO_A2A_RELAY_URL").value_or(DEFAULT_RELAY_URL)};
  }
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  std::error_code ec;
  std::string bytes = fs::read_file(paths::join(*home, ".velto/sync/state.json"), ec);
  if (ec || !text::is_valid_utf8(bytes)) return std::nullopt;
  try {
    json::Json doc = json::parse(bytes, {.reject_duplicate_keys = true});
    if (!doc.is_object()) return std::nullopt;
    json::RecordReader r(doc, "A2ASyncState", {"address", "token", "relayUrl"});
    return A2ASyncState{r.req_string("address"), r.req_string("token"), r.req_string("relayUrl")};
  } catch (const std::exception&) {
    // A malformed file is the same as none: the caller reports missing credentials.
    return std::nullopt;
  }
}

}  // namespace velto::a2a
