// The rename journal: a note move that survives a crash at any step. The new content is
// staged and synced in `.velto-rename-txn/`, a record of the move is written and synced,
// the old note goes into a backup beside the record, the staged file claims the target
// without replacing anything, and the record is marked committed; the backup and the
// record go when the caller has finished its follow-up work. Recovery (before every move
// and every scan) finishes or undoes an interrupted move, and never deletes a backup
// unless the move it belongs to is known to have committed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/fs.h"

namespace velto::vault {

inline constexpr const char* kRenameJournalDir = ".velto-rename-txn";

// An open staged file in the journal; deleted when dropped unless it became a note.
class StagedFile {
 public:
  StagedFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  StagedFile(StagedFile&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_) { o.fd_ = -1, o.path_.clear(); }
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();
  const std::string& path() const { return path_; }
  // -1 for a staged symbolic link.
  int fd() const { return fd_; }
  // Gives the staged file the permission bits of `path` (a note keeps its mode).
  void keep_mode_of(const std::string& path) const;
  // The file now lives elsewhere (it was renamed): nothing to delete.
  void consumed();

 private:
  std::string path_;
  int fd_ = -1;
};

// A move that reached its target; dropping it deletes the backup, then the record. It
// holds the journal's lock until then, so that no recovery pass (a scan on another
// thread or in another process) takes the move's follow-up work for an interrupted one.
class CommittedRename {
 public:
  CommittedRename(std::string new_path, std::string record, std::string backup, std::optional<fs::FileLock> lock)
      : new_path(std::move(new_path)), record_path(std::move(record)), backup_path(std::move(backup)),
        lock_(std::move(lock)) {}
  CommittedRename(CommittedRename&& o) noexcept;
  CommittedRename& operator=(CommittedRename&&) = delete;
  ~CommittedRename();
  std::string new_path;
  std::string record_path;
  std::string backup_path;

 private:
  std::optional<fs::FileLock> lock_;
};

// One note move: its record and backup paths (fresh UUIDs) and the note's current path.
class RenameOperation {
 public:
  RenameOperation(std::string vault, std::string record, std::string backup, std::string path);
  // What links named the note by before the move (its old title and old path stem, as
  // collect_legacy_wikilink_targets takes them): kept in the record, so that recovery can
  // finish the link rewrite of a move that committed.
  void set_link_targets(std::string old_title, std::string old_stem);
  // Moves the note to `target`; "A note with that name already exists" when taken.
  CommittedRename rename_exact(StagedFile& staged, const std::string& target);
  // Moves the note to the first free name of wanted, stem-2.ext, stem-3.ext, ... in `folder`.
  CommittedRename rename_with_candidates(StagedFile& staged, const std::string& wanted_name, const std::string& folder);
  // Writes and syncs the record, then moves the note into the backup.
  void prepare(const std::string& target, const StagedFile& staged);
  // Puts the backup back at the old path and deletes the record.
  void rollback();

  const std::string& record_path() const { return record_; }
  const std::string& backup_path() const { return backup_; }

 private:
  enum class Claim { Done, Exists };
  Claim claim(StagedFile& staged, const std::string& target, std::error_code& ec);
  void mark_committed(const std::string& target);
  std::string vault_, record_, backup_, path_;
  std::optional<std::string> link_title_, link_stem_;
  std::optional<std::uint64_t> staged_dev_, staged_ino_;
};

class RenameWorkspace {
 public:
  // Creates the journal folder (and keeps it out of git): "Failed to create rename transaction dir {}: {}".
  static RenameWorkspace create(const std::string& vault);
  RenameOperation operation(const std::string& note_path) const;
  // A new owner-only file in the journal holding `content`, synced to disk.
  StagedFile stage_note_content(std::string_view content) const;
  // A new symbolic link in the journal holding `link_text`: what moves when the note is a
  // link, so that the link itself, not a copy of its target, takes the new name.
  StagedFile stage_link(const std::string& link_text) const;
  const std::string& dir() const { return dir_; }

 private:
  RenameWorkspace(std::string vault, std::string dir) : vault_(std::move(vault)), dir_(std::move(dir)) {}
  std::string vault_, dir_;
};

// Finishes or undoes interrupted moves of this vault; a move that committed has its link
// rewrite run again (it changes only links that still name the old target). Throws
// CommandError on a failure that keeps a record for the next pass.
void recover_pending_rename_transactions(const std::string& vault);

// Test hook: called with each step's name ("staged", "record_written", "backup_moved",
// "claimed", "marked", "backup_deleted", "record_deleted"; "links_read" once the link
// rewrite has read the notes) as a move passes it.
void set_rename_step_hook(std::function<void(std::string_view)> hook);
// Passes a step to the hook.
void pass_rename_step(std::string_view name);

}  // namespace velto::vault
