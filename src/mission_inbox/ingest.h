// The ingest of a client's service request: checks, the Mission type note, and the new
// mission note in Inbox/ with its frontmatter and its six sections.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "mission_inbox/records.h"

namespace velto::mission_inbox {

struct ServiceRequestEnvelope {
  std::string method;
  ServiceRequestParams params;
};

struct IngestOutcome {
  enum class Kind { Ingested, AlreadyExisted, Ignored };
  Kind kind;
  std::string text;  // the note path (Ingested, AlreadyExisted) or the reason (Ignored)
};

// A failed ingest; `what()` is the text the poll reports.
struct IngestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the ingest has settled about the vault, kept across the requests of one poll so
// that each does not look again: the type note is there, Inbox/ lies inside the vault and
// exists. Every poll starts from a new one.
// An open folder, closed with its holder.
class FolderFd {
 public:
  FolderFd() = default;
  explicit FolderFd(int fd) : fd_(fd) {}
  FolderFd(FolderFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderFd& operator=(FolderFd&& other) noexcept;
  ~FolderFd();
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

struct VaultFolders {
  bool type_note = false;
  bool inbox = false;
  // With `list_inbox`, Inbox/ is listed once (name -> d_type) and each request looks its
  // names up there instead of asking the file system: with the note memo, a replay of a
  // whole inbox then costs one lstat of each unchanged note. Only a hint: a free name is
  // still claimed exclusively, so a file made meanwhile is never overwritten.
  bool list_inbox = false;
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::optional<std::unordered_map<std::string, unsigned char, NameHash, std::equal_to<>>> inbox_entries;
  FolderFd inbox_dir;  // Inbox/ while listed: its notes are looked at from it
};

// Ignored unless the method is "service/request" and the mission id follows the rule;
// then the input checks, Mission.md, Inbox/, and the note (never overwriting a file). A
// taken name holding this mission's note is a replay (AlreadyExisted), found without
// rendering or writing anything.
IngestOutcome ingest_mission_envelope(const std::string& vault, const ServiceRequestEnvelope& envelope,
                                      const std::string& expert_address, const std::string& paid_at,
                                      VaultFolders& folders);
// One request alone, nothing settled beforehand.
IngestOutcome ingest_mission_envelope(const std::string& vault, const ServiceRequestEnvelope& envelope,
                                      const std::string& expert_address, const std::string& paid_at);

// At most 80 bytes and no control character.
bool is_bounded_plain_scalar(std::string_view text);
// Code points below 32 and from 127 through 159.
bool has_control_character(std::string_view text);
// "/", ":" and "\" become "-", then white space is trimmed.
std::string sanitize_filename_segment(std::string_view text);
// <vault>/Inbox/Mission - {service} - {client label}.md
std::string mission_note_path(const std::string& vault, const ServiceRequestParams& params);
std::string render_mission_note(const ServiceRequestParams& params, const std::string& expert_address,
                                const std::string& paid_at);
// A YAML double-quoted scalar (every control character escaped).
std::string yaml_quoted(std::string_view text);
// Client text that could pose as one of the note's own headings, which later steps look
// for, gets "\" before its first "#" on each such line.
std::string defuse_headings(std::string_view text);

// Both resolved (links followed; the target may not exist yet, its nearest existing
// folder decides); the target must be the vault or lie inside it, else "target path
// escapes the vault". A path that cannot be resolved gives that error.
void ensure_path_inside_vault(const std::string& vault, const std::string& target);

// The type note written once per vault.
extern const char* const MISSION_TYPE_NOTE;

}  // namespace velto::mission_inbox
