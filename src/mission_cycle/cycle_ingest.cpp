/*
 * Takes a signed client message through a fixed row of checks and records the result in the
 * mission's cycle store. Parsing and the id check come first and need no lock; duplicate check,
 * signature and changes then run under the mission's lock. A refusal stores the message id, so a
 * redelivery stops early, while an exception becomes a failure that may be retried. An update must
 * also pass the protected-text and base-hash checks before the note is rewritten, and its id is
 * stored last.
 */
#include "mission_cycle/cycle_ingest.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.h"
#include "core/text.h"
#include "frontmatter/yaml_render.h"
#include "mission_cycle/error.h"
#include "mission_cycle/mission_id.h"
#include "mission_cycle/mission_note.h"
#include "vault/edit/file.h"

namespace velto::mission_cycle {
namespace {

using json::Json;
using Kind = CycleIngestOutcome::Kind;
constexpr const char* kLog = "velto_lib::mission_cycle";

// Matched as case-sensitive substrings, so a mere mention in a section's prose is enough to refuse
// the update.
constexpr const char* kProtected[] = {"mission_id",     "expert_address",       "client_email",
                                      "payment_status", "mission_status",       "mission_cycle_status",
                                      "## Trace de supervision"};

// Trims the end only: "  a b \n" keeps its first five characters, two for the leading blanks and
// three for the trimmed text. The length comes from pointer distance, so the trimmed view must lie
// inside `s`; an empty one is handled apart.
std::string_view trim_end_view(std::string_view s) {
  std::string_view t = text::trim_view(s);
  return t.empty() ? std::string_view() : s.substr(0, static_cast<std::size_t>(t.data() - s.data()) + t.size());
}

// The title counts only when the section is blank.
std::string heading_text(const MissionDeltaOperation& op) {
  std::string section = text::trim(op.section);
  return section.empty() ? text::trim(op.title) : section;
}

// A heading that brings its own "#" keeps its level; "A" becomes "## A".
std::string heading_line(const std::string& heading) {
  return text::starts_with(heading, "#") ? heading : "## " + heading;
}

// A "[...]" list of quoted texts, for the log.
std::string quoted_list(const std::vector<std::string>& items) {
  std::vector<std::string> q;
  for (const auto& i : items) q.push_back("\"" + i + "\"");
  return "[" + fmt::format("{}", fmt::join(q, ", ")) + "]";
}

// Turns an exception into a Failed outcome. The body's locals, the mission lock among them, are
// destroyed before that outcome is returned.
template <class F>
CycleIngestOutcome guarded(F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return {Kind::Failed, e.what()};
  }
}

void log_signature_rejected(const std::string& mission, const std::string& message, const std::string& from,
                            const char* reason) {
  log::warn(kLog, "[mission_cycle] signature rejected mission_id={} messageId={} fromAddress={}: {}", mission,
            message, from, reason);
}

// The cycle stamps go through the mission-cycle upserter, which writes the value between
// double quotes unescaped; a client's time is escaped first so that it stays one scalar.
std::string yaml_inner(std::string_view value) {
  // The quoted form carries one quote at each end, and the upserter adds its own pair, so both are
  // cut off here.
  std::string q = frontmatter::YamlText::quoted(value);
  return q.substr(1, q.size() - 2);
}

}  // namespace

MissionCycleEvent reject_event(const MissionUpdateParams& m, MissionCycleEventType type, std::string summary,
                               std::vector<std::string> fields) {
  return {event_id("rejected", m.messageId), type, m.missionId, m.version, m.messageId, m.fromAddress, m.createdAt,
          std::move(summary), std::move(fields)};
}

std::vector<std::string> protected_fields_in_delta(const std::vector<MissionDeltaOperation>& operations) {
  std::vector<std::string> found;
  for (const auto& op : operations) {
    // The built line is searched too, because a section given as "Trace de supervision" matches
    // the protected heading only once "## " is in front.
    std::string line = heading_line(heading_text(op));
    const std::string* members[] = {&op.type, &op.section, &op.title, &op.patch, &op.content, &line};
    for (const char* p : kProtected)
      for (const std::string* m : members)
        if (m->find(p) != std::string::npos) {
          found.emplace_back(p);
          break;
        }
  }
  // Several operations can mention the same text, and `unique` drops only neighbours, so the sort
  // must come first.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::string apply_delta(std::string_view text, const std::vector<MissionDeltaOperation>& operations) {
  // Each operation works on the result of the one before. A throw halfway discards this copy, so
  // no partly applied text gets out.
  std::string current(text);
  for (const auto& op : operations) {
    // Both types act alike: an added section replaces one that exists, and a modified one is
    // appended when its heading is not found.
    if (op.type != "section_added" && op.type != "section_modified")
      throw CycleError(CycleError::Kind::InvalidInput, fmt::format("unsupported mission delta operation: {}", op.type));
    std::string heading = heading_text(op);
    // The patch is used when the content is blank, and then as the whole new body, not as a diff.
    std::string body = text::trim(text::trim_view(op.content).empty() ? op.patch : op.content);
    if (heading.empty() || body.empty())
      throw CycleError(CycleError::Kind::InvalidInput, "section operations require a heading and content");
    std::string line = heading_line(heading);
    std::string_view wanted = text::trim_view(line);

    auto lines = split_lines(current);
    // The whole line must match apart from outer blanks, so "## A" does not find "## A2".
    auto at = std::find_if(lines.begin(), lines.end(), [&](std::string_view l) { return text::trim_view(l) == wanted; });
    std::string next;
    if (at == lines.end()) {
      // Trailing blanks are cut so that exactly one empty line separates the new section: "# T\n"
      // with heading "C" and body "x" gives "# T\n\n## C\nx\n".
      next = std::string(trim_end_view(current)) + "\n\n" + line + "\n" + body + "\n";
    } else {
      // Only a line starting with "## " ends the section. Replacing "## A" therefore takes its
      // "###" parts along, and replacing "### S" also removes the "###" parts that follow it.
      auto end = std::find_if(at + 1, lines.end(), [](std::string_view l) { return text::starts_with(l, "## "); });
      next.reserve(current.size() + body.size());
      // The heading line stays as found. Kept lines are joined again with "\n", so the rewritten
      // text ends in a line break.
      for (auto it = lines.begin(); it != at + 1; ++it) (next += *it) += '\n';
      (next += body) += '\n';
      for (auto it = end; it != lines.end(); ++it) (next += *it) += '\n';
    }
    current = std::move(next);
  }
  return current;
}

CycleIngestOutcome ingest_mission_opened(const std::string& vault, const Json& payload) {
  auto m = parse_mission_opened(payload);
  if (!m) return {Kind::Ignored, "not a mission/opened"};
  // Must come before the lock and the store, which are both reached through this id.
  if (!is_valid_mission_id(m->missionId)) return {Kind::Ignored, "invalid mission_id"};
  return guarded([&]() -> CycleIngestOutcome {
    // Held until the store is written, so that another writer using this lock cannot slip in
    // between read and write and lose an event.
    auto lock = lock_mission(vault, m->missionId);
    auto store = read_store(vault, m->missionId);
    // Refused ids count as well: a corrected message must come with a new id.
    if (store.seenMessageIds.count(m->messageId) || store.rejectedMessageIds.count(m->messageId))
      return {Kind::AlreadySeen, ""};
    const Json& params = *json::find_member(payload, "params");
    std::string key;
    // Caught here and not left to the outer guard, so that a bad signature is recorded as a
    // lasting refusal. Other exceptions still end as Failed and can be retried.
    try {
      key = verify_signature(store, m->metadata, m->fromAddress, m->signature, "mission/opened", params);
    } catch (const CycleError& e) {
      log_signature_rejected(m->missionId, m->messageId, m->fromAddress, e.what());
      mark_rejected(vault, m->missionId, store, m->messageId,
                    {event_id("rejected", m->messageId), MissionCycleEventType::SignatureRejected, m->missionId,
                     m->version, m->messageId, m->fromAddress, m->createdAt,
                     "Mission opened event rejected: invalid signature.", {}});
      return {Kind::Rejected, ""};
    }
    // The partner is taken over only once the signature has been verified.
    update_store_partner(store, m->metadata, key);
    store.seenMessageIds.insert(m->messageId);
    // The event carries the time of opening, whereas a refusal carries the time the message was
    // created.
    push_event_once(store, {event_id("opened", m->messageId), MissionCycleEventType::Opened, m->missionId, m->version,
                            m->messageId, m->fromAddress, m->openedAt, "Client opened the mission.", {}});
    write_store(vault, m->missionId, store);
    return {Kind::Opened, ""};
  });
}

CycleIngestOutcome ingest_mission_update(const std::string& vault, const Json& payload) {
  auto m = parse_mission_update(payload);
  if (!m) return {Kind::Ignored, "not a mission/update"};
  if (!is_valid_mission_id(m->missionId)) return {Kind::Ignored, "invalid mission_id"};
  return guarded([&]() -> CycleIngestOutcome {
    const std::string& id = m->missionId;
    auto lock = lock_mission(vault, id);
    auto store = read_store(vault, id);
    if (store.seenMessageIds.count(m->messageId) || store.rejectedMessageIds.count(m->messageId))
      return {Kind::AlreadySeen, ""};
    const Json& params = *json::find_member(payload, "params");
    std::string key;
    try {
      key = verify_signature(store, m->metadata, m->fromAddress, m->signature, "mission/update", params);
    } catch (const CycleError& e) {
      log_signature_rejected(id, m->messageId, m->fromAddress, e.what());
      mark_rejected(vault, id, store, m->messageId,
                    reject_event(*m, MissionCycleEventType::SignatureRejected,
                                 "Mission update rejected: invalid signature.", {}));
      return {Kind::Rejected, ""};
    }
    // Done before the remaining checks, so a refusal below stores the verified partner along with
    // its event.
    update_store_partner(store, m->metadata, key);

    auto fields = protected_fields_in_delta(m->delta.operations);
    if (!fields.empty()) {
      log::warn(kLog, "[mission_cycle] metadata rejected mission_id={} messageId={} fromAddress={} fields={}", id,
                m->messageId, m->fromAddress, quoted_list(fields));
      mark_rejected(vault, id, store, m->messageId,
                    reject_event(*m, MissionCycleEventType::MetadataRejected,
                                 "Mission update rejected: protected metadata changed.", fields));
      return {Kind::Rejected, ""};
    }

    std::string note = find_mission_note(vault, id);
    std::string prior = vault::get_note_content(note);
    // The hash covers the whole note, front matter included. The stamps below change it, so the
    // client's next update must be based on the stamped text.
    if (content_hash(prior) != m->baseContentHash) {
      mark_rejected(vault, id, store, m->messageId,
                    reject_event(*m, MissionCycleEventType::Conflict,
                                 "Mission update needs manual resolution: base version changed.", {}));
      return {Kind::Rejected, ""};
    }
    // An empty operation list is accepted; then only the stamps change.
    std::string next = apply_delta(prior, m->delta.operations);
    next = upsert_frontmatter_scalar(next, "mission_cycle_status", "in_review");
    next = upsert_frontmatter_scalar(next, "mission_version", std::to_string(m->version));
    // Only this stamp needs escaping, since the other two are a fixed word and a number.
    next = upsert_frontmatter_scalar(next, "last_received_update_at", yaml_inner(m->createdAt));

    // Snapshots before the note: a failure after them leaves the note as it was, so the
    // redelivered message applies again (writing the same snapshot bytes) instead of
    // meeting its own result as a conflict.
    write_snapshot(vault, id, m->baseVersion, "sent.md", prior);
    write_snapshot(vault, id, m->version, "received.md", next);
    vault::save_note_content(note, next);

    std::size_t n = m->delta.operations.size();
    store.seenMessageIds.insert(m->messageId);
    push_event_once(store, {event_id("updated", m->messageId), MissionCycleEventType::Updated, id, m->version,
                            m->messageId, m->fromAddress, m->createdAt,
                            fmt::format("Client update applied ({} operation{}).", n, n == 1 ? "" : "s"), {}});
    write_store(vault, id, store);
    return {Kind::Updated, ""};
  });
}

}  // namespace velto::mission_cycle
