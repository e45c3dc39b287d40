/*
 * Stores each mission's cycle state and snapshots as files under its own folder in the vault.
 * Reading goes from the file's text through a UTF-8 check and the JSON record readers to a
 * `MissionCycleStore`; writing goes back through `to_json` and `write_mission_file`, which checks
 * and creates the folder before replacing the file. The only state kept in memory is the table of
 * mission mutexes. No function here takes that lock itself, so a caller that changes a store takes
 * `lock_mission` first and holds it from `read_store` until the write is done.
 */
#include "mission_cycle/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "core/crypto.h"
#include "core/fs.h"
#include "core/text.h"
#include "mission_cycle/error.h"
#include "vault/edit/boundary.h"

namespace velto::mission_cycle {
namespace {

using json::Json;

// Position in this table is the enum's numeric value, in both directions: "updated" at index 2 is
// `Updated`. A new or moved type has to change here, in the enum and in the error text below
// together, or stored events come back as another type.
constexpr const char* kEventTypes[] = {"pushed", "opened", "updated", "invite_composed",
                                       "metadata_rejected", "signature_rejected", "conflict"};

// The match is exact, case included. An unknown name throws, which makes the whole store
// unreadable rather than dropping one event.
MissionCycleEventType read_event_type(const Json& v) {
  std::string s = json::as_string(v);
  for (std::size_t i = 0; i < std::size(kEventTypes); ++i)
    if (s == kEventTypes[i]) return static_cast<MissionCycleEventType>(i);
  throw json::DecodeError(fmt::format(
      "unknown variant `{}`, expected one of `pushed`, `opened`, `updated`, `invite_composed`, "
      "`metadata_rejected`, `signature_rejected`, `conflict`",
      s));
}

// Going through a set drops repeated ids and loses the file's order, so a rewritten store lists
// them once and sorted.
std::set<std::string> string_set(const json::RecordReader& r, std::string_view key) {
  auto list = r.strings_or_empty(key);
  return {list.begin(), list.end()};
}

// `stat` follows links, so a link to a regular file counts; a missing path or a failed call gives
// false.
bool is_regular_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string_view to_string(MissionCycleEventType type) { return kEventTypes[static_cast<std::size_t>(type)]; }

Json to_json(const MissionCycleEvent& e) {
  return Json{{"id", e.id},
              {"type", to_string(e.type)},
              {"missionId", e.missionId},
              {"version", e.version},
              {"messageId", json::opt(e.messageId)},
              {"fromAddress", e.fromAddress},
              {"createdAt", e.createdAt},
              {"summary", e.summary},
              {"fields", e.fields}};
}

// The keys mirror those `to_json` writes. A new field has to be added there, to this key list and
// to the assignments, or it is lost at the next read and write.
MissionCycleEvent read_event(const Json& v) {
  json::RecordReader r(v, "MissionCycleEvent",
                       {"id", "type", "missionId", "version", "messageId", "fromAddress", "createdAt", "summary", "fields"});
  MissionCycleEvent e;
  e.id = r.req_string("id");
  e.type = read_event_type(r.require("type"));
  e.missionId = r.req_string("missionId");
  e.version = json::as_u32(r.require("version"));
  e.messageId = r.opt_string("messageId");
  e.fromAddress = r.req_string("fromAddress");
  e.createdAt = r.req_string("createdAt");
  e.summary = r.req_string("summary");
  e.fields = r.strings_or_empty("fields");
  return e;
}

// Sets iterate in sorted order, so the id lists come out the same whatever order the messages
// arrived in.
Json to_json(const MissionCycleStore& s) {
  Json events = Json::array();
  for (const auto& e : s.events) events.push_back(to_json(e));
  return Json{{"missionId", s.missionId},
              {"partnerName", s.partnerName},
              {"partnerEmail", s.partnerEmail},
              {"partnerKeyHash", s.partnerKeyHash},
              {"partnerPublicKey", s.partnerPublicKey},
              {"seenMessageIds", Json(std::vector<std::string>(s.seenMessageIds.begin(), s.seenMessageIds.end()))},
              {"rejectedMessageIds",
               Json(std::vector<std::string>(s.rejectedMessageIds.begin(), s.rejectedMessageIds.end()))},
              {"events", std::move(events)}};
}

MissionCycleStore read_store_json(std::string_view text) {
  // A file that names a key twice is refused, so neither value is silently preferred.
  Json v = json::parse(text, {.reject_duplicate_keys = true});
  json::RecordReader r(v, "MissionCycleStore",
                       {"missionId", "partnerName", "partnerEmail", "partnerKeyHash", "partnerPublicKey",
                        "seenMessageIds", "rejectedMessageIds", "events"});
  MissionCycleStore s;
  s.missionId = r.req_string("missionId");
  s.partnerName = r.string_or_empty("partnerName");
  s.partnerEmail = r.string_or_empty("partnerEmail");
  s.partnerKeyHash = r.string_or_empty("partnerKeyHash");
  s.partnerPublicKey = r.string_or_empty("partnerPublicKey");
  s.seenMessageIds = string_set(r, "seenMessageIds");
  s.rejectedMessageIds = string_set(r, "rejectedMessageIds");
  if (const Json* events = r.if_present("events")) {
    if (!events->is_array()) json::type_mismatch(*events, "a sequence");
    // Events keep the file's order here; sorting happens only when `push_event_once` adds one.
    for (const auto& e : *events) s.events.push_back(read_event(e));
  }
  return s;
}

// `id` has to be a plain folder name checked by the caller: it is joined as it stands, and joining
// an absolute path would discard the vault part.
std::string cycle_dir(const std::string& vault, std::string_view id) {
  return (std::filesystem::path(vault) / ".velto" / "missions" / std::string(id)).string();
}

std::string version_dir(const std::string& vault, std::string_view id, std::uint32_t version) {
  return cycle_dir(vault, id) + "/v" + std::to_string(version);
}

MissionCycleStore read_store(const std::string& vault, std::string_view id) {
  std::string path = cycle_dir(vault, id) + "/cycle.json";
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a fresh store takes its `missionId` from the argument; a loaded one keeps what the file
    // says.
    MissionCycleStore fresh;
    fresh.missionId = std::string(id);
    return fresh;
  }
  // Reading stays outside the `try`, so only parse and decode failures are turned into invalid
  // data here and a read error keeps its own kind.
  std::string text = read_utf8_file(path);
  try {
    return read_store_json(text);
  } catch (const std::exception& e) {  // json::ParseError and json::DecodeError
    throw CycleError(CycleError::Kind::InvalidData, e.what());
  }
}

std::string read_utf8_file(const std::string& path) {
  std::error_code ec;
  std::string text = fs::read_file(path, ec);
  if (ec) fail_io(ec);
  if (!text::is_valid_utf8(text)) throw CycleError(CycleError::Kind::InvalidData, "stream did not contain valid UTF-8");
  return text;
}

void ensure_mission_folder(const std::string& vault, const std::string& folder) {
  // Checked before anything is made, so a link planted on the way never gets folders made
  // wherever it points.
  if (auto reason = vault::path_escapes_vault(vault, folder)) {
    // The reason is told apart by its exact text, so this string has to match the wording of
    // `path_escapes_vault`; any other reason is reported as an I/O error.
    bool escapes = *reason == "target path escapes the vault";
    throw CycleError(escapes ? CycleError::Kind::PermissionDenied : CycleError::Kind::Io, *reason);
  }
  if (auto err = fs::create_dirs(folder)) fail_io(*err);
}

void write_mission_file(const std::string& vault, const std::string& path, std::string_view bytes) {
  // Has to come first: it throws before anything is written if the folder is refused, and the
  // write needs the folder to exist.
  ensure_mission_folder(vault, fs::parent(path));
  if (auto err = fs::atomic_write(path, bytes)) fail_io(*err);
}

// The whole file is replaced, so without the mission's lock a change written by another thread
// since this store was read would be lost.
void write_store(const std::string& vault, std::string_view id, const MissionCycleStore& store) {
  write_mission_file(vault, cycle_dir(vault, id) + "/cycle.json", json::dump_pretty(to_json(store)));
}

void push_event_once(MissionCycleStore& store, MissionCycleEvent event) {
  for (const auto& e : store.events)
    if (e.id == event.id) return;
  store.events.push_back(std::move(event));
  // Both keys compare as text, so `createdAt` follows time only while its values share one format.
  // With equal times "opened:m1" comes before "pushed:m1". Stability matters only for equal ids
  // already in a loaded file, which keep their order.
  std::stable_sort(store.events.begin(), store.events.end(), [](const MissionCycleEvent& a, const MissionCycleEvent& b) {
    return a.createdAt != b.createdAt ? a.createdAt < b.createdAt : a.id < b.id;
  });
}

// The id depends only on its two parts, so handling a message again gives the same id and
// `push_event_once` drops the repeat, while "pushed:m1" and "conflict:m1" are both kept.
std::string event_id(std::string_view kind, std::string_view message_id) {
  return fmt::format("{}:{}", kind, message_id);
}

// Repeating a call adds nothing, though the file is written again. Any other unsaved change in
// `store` is written too, and if the write throws, the caller's copy already holds the rejection.
void mark_rejected(const std::string& vault, std::string_view id, MissionCycleStore& store,
                   const std::string& message_id, MissionCycleEvent event) {
  store.rejectedMessageIds.insert(message_id);
  push_event_once(store, std::move(event));
  write_store(vault, id, store);
}

std::string content_hash(std::string_view text) { return "sha256:" + crypto::sha256_hex(text); }

void write_snapshot(const std::string& vault, std::string_view id, std::uint32_t version, std::string_view name,
                    std::string_view text) {
  write_mission_file(vault, version_dir(vault, id, version) + "/" + std::string(name), text);
}

std::pair<std::string, std::string> snapshot_pair_paths(const std::string& vault, std::string_view id,
                                                        std::uint32_t version) {
  std::string received = version_dir(vault, id, version) + "/received.md";
  std::string sent = version_dir(vault, id, version) + "/sent.md";
  // For version 2 without its own sent.md this gives v1/sent.md beside v2/received.md. It steps
  // back once only, and neither path is sure to exist. The `version >= 1` test keeps 0 - 1 from
  // wrapping to 4294967295.
  if (!is_regular_file(sent) && version >= 1) sent = version_dir(vault, id, version - 1) + "/sent.md";
  return {sent, received};
}

// The lock lasts as long as the returned object, so the caller must keep it in a variable. The
// mutex is not recursive: a thread that holds it must not ask for the same mission again.
std::unique_lock<std::mutex> lock_mission(const std::string& vault, std::string_view id) {
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::error_code ec;
  // Makes "vault" and "./vault" share one mutex. The path is normalised as text only, so two
  // routes through a symbolic link still get separate ones.
  auto key = std::filesystem::absolute(cycle_dir(vault, id), ec).lexically_normal().string();
  // On failure `absolute` returns an empty path; without this, all such missions would share one
  // key.
  if (ec) key = cycle_dir(vault, id);
  std::mutex* m;
  {
    // The table is locked only for the lookup. Waiting for the mission's mutex inside this block
    // would let one busy mission hold up all others. Entries are never removed, so `m` stays valid
    // after the block.
    std::lock_guard guard(table_mutex);
    auto& slot = locks[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    m = slot.get();
  }
  return std::unique_lock<std::mutex>(*m);
}

}  // namespace velto::mission_cycle
