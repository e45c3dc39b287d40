// The client's signed cycle messages, "mission/opened" and "mission/update": their
// records (object or array form), the exact bytes a signature covers, and the check of
// signature and sender against the mission's partner key (trusted at first use).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "mission_cycle/store.h"

namespace velto::mission_cycle {

struct MissionCycleMetadata {
  std::string publicKey, partnerName, partnerEmail, clientAppVersion;
};

struct MissionDeltaOperation {
  std::string type, section, title, patch, content;
};

struct MissionDelta {
  std::vector<MissionDeltaOperation> operations;
};

struct MissionOpenedParams {
  std::string messageId, missionId;
  std::uint32_t version = 0;
  std::string fromAddress, openedAt, createdAt, signature;
  std::optional<MissionCycleMetadata> metadata;
};

struct MissionUpdateParams {
  std::string messageId, missionId;
  std::uint32_t version = 0, baseVersion = 0;
  std::string baseContentHash, fromAddress, createdAt, signature;
  MissionDelta delta;
  std::optional<MissionCycleMetadata> metadata;
};

// Readers (throw json::DecodeError): texts must be strings (null refused but for a
// whole `metadata`), versions whole numbers that fit 32 bits; arrays may leave out
// trailing optional fields, never carry more than the record has.
MissionOpenedParams read_mission_opened_params(const json::Json& v);
MissionUpdateParams read_mission_update_params(const json::Json& v);

// The payload's params when its `method` is that message's and they read; else nothing.
std::optional<MissionOpenedParams> parse_mission_opened(const json::Json& payload);
std::optional<MissionUpdateParams> parse_mission_update(const json::Json& payload);

// The signed bytes: {"method":..., "params": params without its top-level `signature`},
// compact, every object's members in byte order. CycleError (invalid input)
// "params must be an object" for any other params.
std::string canonical_signed_payload(std::string_view method, const json::Json& params);

// Checks signature and sender with the stored partner key, else the metadata's: the key
// must hash to `fromAddress` (relay address rule) and the signature verify strictly over
// the canonical payload. Gives the key text used; throws CycleError with the reason.
std::string verify_signature(const MissionCycleStore& store, const std::optional<MissionCycleMetadata>& metadata,
                             const std::string& from_address, const std::string& signature, std::string_view method,
                             const json::Json& params);

// Fixes the partner key on first use (never replaced) and takes a non-blank name and
// e-mail from the metadata. In memory only.
void update_store_partner(MissionCycleStore& store, const std::optional<MissionCycleMetadata>& metadata,
                          const std::string& key_text);

}  // namespace velto::mission_cycle
