// A mission's cycle state in the vault: `.velto/missions/<id>/cycle.json` (the client
// partner, the client messages already handled, the event history) and the version
// snapshots `v<N>/sent.md` and `v<N>/received.md`. Every writer goes through here: the
// mission folder is checked to stay inside the vault, files are replaced atomically, and
// a read-modify-write of the store holds the mission's lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace velto::mission_cycle {

enum class MissionCycleEventType { Pushed, Opened, Updated, InviteComposed, MetadataRejected, SignatureRejected, Conflict };
std::string_view to_string(MissionCycleEventType type);

struct MissionCycleEvent {
  std::string id;  // unique in the store; "kind:messageId" for a client message's events
  MissionCycleEventType type = MissionCycleEventType::Pushed;
  std::string missionId;
  std::uint32_t version = 0;
  std::optional<std::string> messageId;
  std::string fromAddress;
  std::string createdAt;  // verbatim, never parsed; the sort key
  std::string summary;
  std::vector<std::string> fields;
};

struct MissionCycleStore {
  std::string missionId;
  std::string partnerName;
  std::string partnerEmail;
  std::string partnerKeyHash;    // first 4 bytes of SHA-256 over the key text, as hex
  std::string partnerPublicKey;  // 64 hex characters, as first accepted
  std::set<std::string> seenMessageIds;
  std::set<std::string> rejectedMessageIds;
  std::vector<MissionCycleEvent> events;
};

// The event record with its nine keys (`messageId` null when none).
json::Json to_json(const MissionCycleEvent& event);
MissionCycleEvent read_event(const json::Json& value);
json::Json to_json(const MissionCycleStore& store);
// The `cycle.json` reader: throws json::DecodeError (or ParseError) with the reader's text.
MissionCycleStore read_store_json(std::string_view text);

// <vault>/.velto/missions/<id>; no file-system access.
std::string cycle_dir(const std::string& vault, std::string_view id);
// The store, or a fresh one for `id` while there is no `cycle.json`. A broken file is a
// CycleError (invalid data) with the reader's text.
MissionCycleStore read_store(const std::string& vault, std::string_view id);
// Replaces `cycle.json` in the folder of `id` (the caller's validated identifier, never the
// file's own `missionId`, which a pulled vault could point anywhere).
void write_store(const std::string& vault, std::string_view id, const MissionCycleStore& store);
// Appends the event unless one with its `id` is there (the first one wins), then keeps
// the list sorted by `createdAt`, then `id`, as bytes.
void push_event_once(MissionCycleStore& store, MissionCycleEvent event);
// "{kind}:{messageId}"
std::string event_id(std::string_view kind, std::string_view message_id);
// Records a refused message: its id, the event, and the whole store written.
void mark_rejected(const std::string& vault, std::string_view id, MissionCycleStore& store,
                   const std::string& message_id, MissionCycleEvent event);
// "sha256:" and the lower-case hex SHA-256 of the bytes, nothing normalised.
std::string content_hash(std::string_view text);
// Replaces v<version>/<name> in the mission folder.
void write_snapshot(const std::string& vault, std::string_view id, std::uint32_t version, std::string_view name,
                    std::string_view text);
// The sent and the received snapshot of a version: v<N>/sent.md when it is a file, else
// that of v<N-1> (an update from B to V keeps its sent text under vB).
std::pair<std::string, std::string> snapshot_pair_paths(const std::string& vault, std::string_view id,
                                                        std::uint32_t version);
// "v<N>" in the mission folder.
std::string version_dir(const std::string& vault, std::string_view id, std::uint32_t version);

// Creates `folder` (and its parents) below the mission folder, after checking that the
// deepest part of it that exists already stays inside the vault: a `.velto` that links
// out of a pulled vault must not carry writes with it. CycleError
// "target path escapes the vault" otherwise.
void ensure_mission_folder(const std::string& vault, const std::string& folder);
// Replaces a file in a mission folder (ensured first) whole.
void write_mission_file(const std::string& vault, const std::string& path, std::string_view bytes);

// A whole file as UTF-8 text; CycleError with the system's text (not-found for a missing
// file) or "stream did not contain valid UTF-8".
std::string read_utf8_file(const std::string& path);

// Serialises the read-modify-write cycles of one mission's store within the process.
std::unique_lock<std::mutex> lock_mission(const std::string& vault, std::string_view id);

}  // namespace velto::mission_cycle
