/*
 * Joins two sources, the stored cycle and the front matter of the mission note, into one summary,
 * and finds the sent and received texts of a version on disk. The store supplies the events and
 * the partner; the note supplies version and status, and its e-mail address just fills a blank.
 * Recording an invitation takes the version from the note, changes the store under the mission's
 * lock, and then builds the summary again from disk.
 */
#include "mission_cycle/summary.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/crypto.h"
#include "core/encoding.h"
#include "core/text.h"
#include "core/time.h"
#include "mission_cycle/error.h"
#include "mission_cycle/mission_id.h"
#include "mission_cycle/mission_note.h"
#include "vault/edit/file.h"

namespace velto::mission_cycle {
namespace {

using json::Json;

// Called before the id is used to look up a store, a note or a snapshot path.
void check_id(std::string_view id) {
  if (!is_valid_mission_id(id)) throw CycleError(CycleError::Kind::InvalidInput, "invalid mission_id");
}

// Falls back to 1 both when the key is absent and when its value does not parse, as with "3.0".
std::uint32_t note_version(std::string_view note) {
  auto v = frontmatter_value(note, "mission_version");
  return v ? parse_version_number(*v).value_or(1) : 1;
}

// The default covers an absent key. A key that is present but empty gives "".
std::string note_cycle_status(std::string_view note) {
  return frontmatter_value(note, "mission_cycle_status").value_or("pushed");
}

}  // namespace

Json to_json(const MissionCycleSummary& s) {
  Json events = Json::array();
  for (const auto& e : s.events) events.push_back(to_json(e));
  // The order here is the order in the dumped text, which the tests compare literally.
  return Json{{"missionId", s.missionId},         {"version", s.version},
              {"cycleStatus", s.cycleStatus},     {"partnerName", s.partnerName},
              {"partnerEmail", s.partnerEmail},   {"partnerKeyHash", s.partnerKeyHash},
              {"events", std::move(events)}};
}

Json to_json(const MissionCycleSnapshots& s) {
  return Json{{"missionId", s.missionId}, {"version", s.version}, {"sent", s.sent}, {"received", s.received}};
}

std::optional<std::uint32_t> parse_version_number(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // Tested after the sign is removed, so a lone "+" is refused like an empty text.
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so v is at most 4294967295 before the next multiplication and
    // cannot overflow 64 bits. "4294967296" reaches 429496729 after nine digits and is refused at
    // the tenth.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

MissionCycleSummary mission_cycle_summary(const std::string& vault, std::string_view id) {
  check_id(id);
  auto store = read_store(vault, id);
  MissionCycleSummary s;
  // Takes the id asked for, since the one inside the stored file may differ.
  s.missionId = std::string(id);
  s.cycleStatus = "pushed";
  s.partnerEmail = store.partnerEmail;
  std::optional<std::string> note_path;
  // A mission without a findable note still gets a summary, with version 1 and status "pushed".
  // Exceptions of other types pass through.
  try {
    note_path = find_mission_note(vault, id);
  } catch (const CycleError&) {
  }
  if (note_path) {
    std::string note = vault::get_note_content(*note_path);
    s.version = note_version(note);
    s.cycleStatus = note_cycle_status(note);
    // An address of blanks counts as missing: a stored "  " is replaced by the note's
    // client_email, or by "" if the note has none.
    if (text::trim_view(store.partnerEmail).empty()) s.partnerEmail = frontmatter_value(note, "client_email").value_or("");
  }
  s.partnerName = std::move(store.partnerName);
  s.partnerKeyHash = std::move(store.partnerKeyHash);
  s.events = std::move(store.events);
  return s;
}

std::uint32_t latest_received_version(const std::string& vault, std::string_view id) {
  std::string dir = cycle_dir(vault, id);
  struct stat st{};
  // Tells a mission without a snapshot folder apart from one whose folder holds no received text,
  // which is reported at the end.
  if (::stat(dir.c_str(), &st) != 0) throw CycleError(CycleError::Kind::NotFound, "mission cycle snapshots not found");
  DIR* d = ::opendir(dir.c_str());
  if (!d) fail_io(std::error_code(errno, std::generic_category()));
  std::optional<std::uint32_t> best;
  while (dirent* e = ::readdir(d)) {
    std::string name = text::utf8_lossy(e->d_name);
    if (name.size() < 2 || name[0] != 'v') continue;
    // "v+4" counts as 4, while "v13x" is skipped.
    auto n = parse_version_number(std::string_view(name).substr(1));
    if (!n) continue;
    struct stat own{}, received{};
    // Built from the raw entry name, because the cleaned-up one may no longer match the name on
    // disk.
    std::string path = dir + "/" + e->d_name;
    // lstat sees a link as a link, so a linked v99 cannot pass for the newest version. The check
    // on received.md below does follow links.
    if (::lstat(path.c_str(), &own) != 0 || !S_ISDIR(own.st_mode)) continue;
    if (::stat((path + "/received.md").c_str(), &received) != 0 || !S_ISREG(received.st_mode)) continue;
    // Compares numbers, so v10 beats v2. readdir gives no useful order, hence the full scan.
    if (!best || *n > *best) best = n;
  }
  ::closedir(d);
  if (!best) throw CycleError(CycleError::Kind::NotFound, "mission received snapshot not found");
  return *best;
}

MissionCycleSnapshots mission_cycle_snapshots(const std::string& vault, std::string_view id,
                                              std::optional<std::uint32_t> version) {
  check_id(id);
  // A given version is used as it is, 0 included.
  std::uint32_t v = version ? *version : latest_received_version(vault, id);
  auto [sent_path, received_path] = snapshot_pair_paths(vault, id, v);
  // Either file may be missing, and then the read throws, so no half-filled pair is returned. The
  // sent path may lie in the previous version's folder.
  std::string sent = read_utf8_file(sent_path);
  std::string received = read_utf8_file(received_path);
  return {std::string(id), v, std::move(sent), std::move(received)};
}

MissionCycleSummary record_email_invite_composed(const std::string& vault, std::string_view id,
                                                 std::string_view recipient_email, std::string_view recipient_name) {
  check_id(id);
  // Unlike in the summary, a missing note is an error here, raised before the store is touched.
  std::string note = vault::get_note_content(find_mission_note(vault, id));
  std::uint32_t version = note_version(note);
  std::string email = text::trim(recipient_email), name = text::trim(recipient_name);
  std::string label = !name.empty() ? name : !email.empty() ? email : "recipient";
  std::string now = time::now_plus_offset();
  {
    // Held from read to write, so that two recorders cannot each write back a copy lacking the
    // other's event.
    auto lock = lock_mission(vault, id);
    auto store = read_store(vault, id);
    // Fills a blank but does not replace a known partner. An invitation to another address still
    // appears in the event itself.
    if (text::trim_view(store.partnerEmail).empty() && !email.empty()) store.partnerEmail = email;
    if (!name.empty() && text::trim_view(store.partnerName).empty()) store.partnerName = name;
    std::string seed = fmt::format("{}:{}:{}:{}", id, email, name, now);
    // Four bytes of the hash give eight hex digits. The time is part of the seed, so a repeated
    // invitation to the same person at a later time gets its own id and is not dropped as a
    // duplicate.
    MissionCycleEvent event{"invite_composed:" + encoding::hex(crypto::sha256(seed).substr(0, 4)),
                            MissionCycleEventType::InviteComposed,
                            std::string(id),
                            version,
                            std::nullopt,
                            "local",
                            now,
                            fmt::format("Email invitation draft opened for {}.", label),
                            email.empty() ? std::vector<std::string>{} : std::vector<std::string>{email}};
    push_event_once(store, std::move(event));
    write_store(vault, id, store);
  }
  return mission_cycle_summary(vault, id);
}

}  // namespace velto::mission_cycle
