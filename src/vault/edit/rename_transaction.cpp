#include "vault/edit/rename_transaction.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/error.h"
#include "core/fs.h"
#include "core/ids.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"
#include "git/repo.h"
#include "vault/edit/rename.h"

namespace velto::vault {
namespace {

constexpr const char* kLog = "velto_lib::vault";

std::mutex hook_mutex;
std::function<void(std::string_view)> step_hook;

void step(std::string_view name) {
  std::function<void(std::string_view)> h;
  {
    std::lock_guard l(hook_mutex);
    h = step_hook;
  }
  if (h) h(name);
}

std::error_code last_error() { return {errno, std::generic_category()}; }
std::string err_text(const std::error_code& ec) { return fs::error_text(ec); }

bool lexists(const std::string& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}
bool path_exists(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

std::string journal_dir(const std::string& vault) {
  std::string v = vault;
  while (v.size() > 1 && v.back() == '/') v.pop_back();
  return v + "/" + kRenameJournalDir;
}

void sync_path(const std::string& p, int flags) {
  int fd = ::open(p.c_str(), flags | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// One move (with its follow-up work) or one recovery pass at a time per vault, across
// threads and processes. A lock that cannot be had (an unwritable journal) does not stop
// the move.
std::optional<fs::FileLock> journal_lock(const std::string& dir) {
  std::error_code ec;
  return fs::FileLock::acquire(dir + "/.lock", fs::FileLock::Wait::Yes, ec);
}

// Atomic rename that fails with EEXIST instead of replacing.
int rename_noreplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without the flag: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  ::unlink(from.c_str());
  return 0;
}

std::string random_suffix() {
  static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string s;
  for (int i = 0; i < 6; ++i) s += chars[rng() % (sizeof chars - 1)];
  return s;
}

bool is_uuid_name(std::string_view name, std::string_view ext) {
  if (!text::ends_with(name, ext)) return false;
  auto id = name.substr(0, name.size() - ext.size());
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> real(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

bool under(const std::string& path, const std::string& root) {
  return path == root || (text::starts_with(path, root) && (root == "/" || path[root.size()] == '/'));
}

// True when `p` is absolute and, once "." and ".." are resolved, its nearest existing ancestor resolves
// inside the canonical vault (a record may name folders that are gone).
bool resolves_inside(const std::string& given, const std::string& canonical_vault) {
  if (given.empty() || given.front() != '/') return false;
  std::string p = std::filesystem::path(given).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string cur = p;
  std::vector<std::string> rest;
  while (!path_exists(cur)) {
    if (lexists(cur)) return false;  // a dangling link
    auto slash = cur.rfind('/');
    if (slash == std::string::npos || cur == "/") return false;
    rest.push_back(cur.substr(slash + 1));
    cur = slash == 0 ? "/" : cur.substr(0, slash);
  }
  auto r = real(cur);
  if (!r) return false;
  std::string full = *r;
  for (auto it = rest.rbegin(); it != rest.rend(); ++it) full += "/" + *it;
  return under(full, canonical_vault) && full != canonical_vault;
}

struct Record {
  std::string old_path, new_path, backup_path;
  bool committed = false;
  // The staged file's identity: a target holding this very file proves the claim happened.
  std::optional<std::uint64_t> staged_dev, staged_ino;
  // The old title and old path stem links named the note by.
  std::optional<std::string> link_title, link_stem;
};

std::string record_json(const Record& r) {
  json::Json o = json::Json::object();
  o["old_path"] = text::utf8_lossy(r.old_path);
  o["new_path"] = text::utf8_lossy(r.new_path);
  o["backup_path"] = text::utf8_lossy(r.backup_path);
  if (r.staged_dev) o["staged_dev"] = *r.staged_dev;
  if (r.staged_ino) o["staged_ino"] = *r.staged_ino;
  if (r.link_title) o["link_title"] = text::utf8_lossy(*r.link_title);
  if (r.link_stem) o["link_stem"] = text::utf8_lossy(*r.link_stem);
  if (r.committed) o["committed"] = true;
  return json::dump_compact(o);
}

Record parse_record(const std::string& bytes) {
  auto v = json::parse(bytes, {.reject_duplicate_keys = true});
  Record r;
  if (v.is_array()) {
    json::RecordReader rr(v, "RenameTransaction", {"old_path", "new_path", "backup_path"});
    r.old_path = rr.req_string("old_path");
    r.new_path = rr.req_string("new_path");
    r.backup_path = rr.req_string("backup_path");
    return r;
  }
  json::RecordReader rr(v, "RenameTransaction",
                        {"old_path", "new_path", "backup_path", "committed", "staged_dev", "staged_ino",
                         "link_title", "link_stem"});
  r.old_path = rr.req_string("old_path");
  r.new_path = rr.req_string("new_path");
  r.backup_path = rr.req_string("backup_path");
  r.committed = rr.opt_bool("committed").value_or(false);
  if (auto* d = rr.get("staged_dev")) r.staged_dev = json::as_u64(*d);
  if (auto* i = rr.get("staged_ino")) r.staged_ino = json::as_u64(*i);
  r.link_title = rr.opt_string("link_title");
  r.link_stem = rr.opt_string("link_stem");
  return r;
}

// Replaces the record whole (owner-only), synced with the journal folder: a crash while
// marking a move committed leaves the record as it was, never a torn one that recovery
// would have to drop. The temporary name does not end in ".json", so recovery passes it by.
std::optional<std::error_code> write_record(const std::string& path, const Record& r) {
  return fs::atomic_write(path, record_json(r), {.sync = true, .default_mode = 0600});
}

// Puts a backup somewhere visible next to `old_path` without replacing anything.
bool restore_beside(const std::string& backup, const std::string& old_path) {
  std::filesystem::path p(old_path);
  std::string stem = p.stem().string(), ext = p.extension().string(), dir = p.parent_path().string();
  for (int n = 1; n < 1000; ++n) {
    std::string name = stem + (n == 1 ? " (recovered)" : " (recovered " + std::to_string(n) + ")") + ext;
    if (rename_noreplace(backup, dir + "/" + name) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Reruns the link rewrite of a committed move, on the vault's canonical form: the record's
// paths may be written in another form of the vault folder than the one the scan names.
void finish_link_rewrite(const Record& r, const std::string& canonical_vault) {
  auto folder = real(fs::parent(r.new_path));
  if (!folder) return;
  const std::string renamed = *folder + "/" + std::filesystem::path(r.new_path).filename().string();
  const auto targets = collect_legacy_wikilink_targets(*r.link_title, *r.link_stem);
  update_wikilinks_in_vault(canonical_vault, targets, to_path_stem(renamed, canonical_vault), renamed);
}

}  // namespace

void pass_rename_step(std::string_view name) { step(name); }

void set_rename_step_hook(std::function<void(std::string_view)> hook) {
  std::lock_guard l(hook_mutex);
  step_hook = std::move(hook);
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

void StagedFile::consumed() { path_.clear(); }

void StagedFile::keep_mode_of(const std::string& path) const {
  struct stat st{};
  if (fd_ >= 0 && ::stat(path.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
}

CommittedRename::CommittedRename(CommittedRename&& o) noexcept
    : new_path(std::move(o.new_path)), record_path(std::move(o.record_path)), backup_path(std::move(o.backup_path)),
      lock_(std::move(o.lock_)) {
  o.record_path.clear();
  o.backup_path.clear();
}

CommittedRename::~CommittedRename() {
  if (!backup_path.empty()) {
    ::unlink(backup_path.c_str());
    step("backup_deleted");
  }
  if (!record_path.empty()) {
    ::unlink(record_path.c_str());
    step("record_deleted");
  }
}

RenameWorkspace RenameWorkspace::create(const std::string& vault) {
  auto dir = journal_dir(vault);
  if (auto ec = fs::create_dirs(dir)) fail("Failed to create rename transaction dir {}: {}", dir, err_text(*ec));
  // Kept out of the repository: the journal can hold a second copy of a note.
  git::exclude_locally(vault, std::string("/") + kRenameJournalDir + "/");
  return RenameWorkspace(vault, dir);
}

RenameOperation RenameWorkspace::operation(const std::string& note_path) const {
  auto backup = dir_ + "/" + ids::uuid_v4() + ".bak";
  auto record = dir_ + "/" + ids::uuid_v4() + ".json";
  return RenameOperation(vault_, record, backup, note_path);
}

StagedFile RenameWorkspace::stage_note_content(std::string_view content) const {
  int fd = -1;
  std::string path;
  for (int tries = 0; tries < 100; ++tries) {
    path = dir_ + "/.tmp" + random_suffix();
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) fail("Failed to create staged rename file: {}", err_text(last_error()));
  StagedFile staged(path, fd);
  if (auto ec = fs::write_all(fd, content)) fail("Failed to write staged rename file: {}", err_text(*ec));
  if (::fsync(fd) != 0) fail("Failed to sync staged rename file: {}", err_text(last_error()));
  step("staged");
  return staged;
}

StagedFile RenameWorkspace::stage_link(const std::string& link_text) const {
  std::string path;
  int rc = -1;
  for (int tries = 0; tries < 100; ++tries) {
    path = dir_ + "/.tmp" + random_suffix();
    rc = ::symlink(link_text.c_str(), path.c_str());
    if (rc == 0 || errno != EEXIST) break;
  }
  if (rc != 0) fail("Failed to create staged rename file: {}", err_text(last_error()));
  step("staged");
  return StagedFile(path, -1);
}

RenameOperation::RenameOperation(std::string vault, std::string record, std::string backup, std::string path)
    : vault_(std::move(vault)), record_(std::move(record)), backup_(std::move(backup)), path_(std::move(path)) {}

void RenameOperation::set_link_targets(std::string old_title, std::string old_stem) {
  link_title_ = std::move(old_title);
  link_stem_ = std::move(old_stem);
}

void RenameOperation::prepare(const std::string& target, const StagedFile& staged) {
  // The moved note keeps the old file's permission bits.
  staged.keep_mode_of(path_);
  Record r{path_, target, backup_, false, std::nullopt, std::nullopt, link_title_, link_stem_};
  struct stat sst{};
  if (staged.fd() >= 0 ? ::fstat(staged.fd(), &sst) == 0 : ::lstat(staged.path().c_str(), &sst) == 0) {
    r.staged_dev = static_cast<std::uint64_t>(sst.st_dev);
    r.staged_ino = static_cast<std::uint64_t>(sst.st_ino);
  }
  staged_dev_ = r.staged_dev;
  staged_ino_ = r.staged_ino;
  if (auto ec = write_record(record_, r)) fail("Failed to write rename transaction {}: {}", record_, err_text(*ec));
  step("record_written");
  if (::rename(path_.c_str(), backup_.c_str()) != 0)
    fail("Failed to move {} into rename backup {}: {}", path_, backup_, err_text(last_error()));
  sync_path(fs::parent(backup_), O_RDONLY | O_DIRECTORY);
  step("backup_moved");
}

void RenameOperation::rollback() {
  if (lexists(backup_)) {
    fs::create_dirs(fs::parent(path_));
    if (::rename(backup_.c_str(), path_.c_str()) != 0)
      fail("Failed to restore {} from {}: {}", path_, backup_, err_text(last_error()));
  }
  ::unlink(record_.c_str());
}

RenameOperation::Claim RenameOperation::claim(StagedFile& staged, const std::string& target, std::error_code& ec) {
  if (rename_noreplace(staged.path(), target) == 0) {
    staged.consumed();
    step("claimed");
    sync_path(fs::parent(target), O_RDONLY | O_DIRECTORY);
    return Claim::Done;
  }
  ec = last_error();
  return Claim::Exists;
}

void RenameOperation::mark_committed(const std::string& target) {
  Record r{path_, target, backup_, true, staged_dev_, staged_ino_, link_title_, link_stem_};
  if (auto ec = write_record(record_, r))
    log::warn(kLog, "Failed to mark rename transaction {} committed: {}", record_, err_text(*ec));
  step("marked");
}

CommittedRename RenameOperation::rename_exact(StagedFile& staged, const std::string& target) {
  auto lock = journal_lock(fs::parent(record_));
  prepare(target, staged);
  std::error_code ec;
  if (claim(staged, target, ec) == Claim::Done) {
    mark_committed(target);
    return CommittedRename(target, record_, backup_, std::move(lock));
  }
  rollback();
  if (ec.value() == EEXIST) throw CommandError("A note with that name already exists");
  fail("Failed to rename {} to {}: {}", path_, target, err_text(ec));
}

CommittedRename RenameOperation::rename_with_candidates(StagedFile& staged, const std::string& wanted_name,
                                                        const std::string& folder) {
  auto lock = journal_lock(fs::parent(record_));
  std::filesystem::path w(wanted_name);
  std::string stem = w.has_extension() ? w.stem().string() : wanted_name;
  std::string ext = w.has_extension() ? w.extension().string() : "";
  for (std::uint64_t n = 1;; ++n) {
    std::string name = n == 1 ? wanted_name : stem + "-" + std::to_string(n) + ext;
    std::string candidate = folder;
    if (candidate.empty() || candidate.back() != '/') candidate += '/';
    candidate += name;
    prepare(candidate, staged);
    std::error_code ec;
    if (claim(staged, candidate, ec) == Claim::Done) {
      mark_committed(candidate);
      return CommittedRename(candidate, record_, backup_, std::move(lock));
    }
    rollback();
    if (ec.value() == EEXIST) continue;
    fail("Failed to create {}: {}", candidate, err_text(ec));
  }
}

void recover_pending_rename_transactions(const std::string& vault) {
  auto dir = journal_dir(vault);
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) return;
  auto canonical_vault = real(vault);
  auto canonical_dir = real(dir);
  if (!canonical_vault || !canonical_dir) return;
  auto lock = journal_lock(dir);
  DIR* d = ::opendir(dir.c_str());
  if (!d) fail("Failed to read rename transaction dir {}: {}", dir, err_text(last_error()));
  std::vector<std::string> records;
  errno = 0;
  while (dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "json") records.push_back(dir + "/" + name);
  }
  ::closedir(d);
  for (const auto& record_path : records) {
    std::error_code ec;
    auto bytes = fs::read_file(record_path, ec);
    Record r;
    try {
      if (ec || !text::is_valid_utf8(bytes)) throw std::runtime_error("unreadable");
      r = parse_record(bytes);
    } catch (const std::exception&) {
      ::unlink(record_path.c_str());
      continue;
    }
    // Only records this journal could have made are acted upon: the backup is a UUID-named
    // regular file directly in this journal folder, and both note paths lie inside the vault.
    // Anything else (a record that arrived with a pull, say) is set aside untouched.
    struct stat bst{};
    bool backup_ok = fs::parent(r.backup_path) == dir || real(fs::parent(r.backup_path)) == canonical_dir;
    backup_ok = backup_ok && is_uuid_name(std::filesystem::path(r.backup_path).filename().string(), ".bak");
    bool paths_ok = resolves_inside(r.old_path, *canonical_vault) && resolves_inside(r.new_path, *canonical_vault);
    if (backup_ok && ::lstat(r.backup_path.c_str(), &bst) != 0) {
      ::unlink(record_path.c_str());  // never started, or already finished
      continue;
    }
    if (!backup_ok || !paths_ok) {
      log::warn(kLog, "Ignoring rename transaction {} that names paths outside the vault", record_path);
      continue;
    }
    // A note that is a symbolic link moves as the link itself.
    if (!S_ISREG(bst.st_mode) && !S_ISLNK(bst.st_mode)) {
      log::warn(kLog, "Ignoring rename transaction {} whose backup is not a file", record_path);
      continue;
    }
    bool new_exists = lexists(r.new_path);
    bool old_exists = lexists(r.old_path);
    struct stat nst{};
    bool new_is_staged = r.staged_ino && ::lstat(r.new_path.c_str(), &nst) == 0 &&
                         static_cast<std::uint64_t>(nst.st_ino) == *r.staged_ino &&
                         static_cast<std::uint64_t>(nst.st_dev) == r.staged_dev.value_or(0);
    if ((r.committed || new_is_staged) && new_exists) {
      // The move committed: its link rewrite may have been cut short, so it runs again
      // (links already rewritten no longer name the old target), but only while the new
      // path still holds the moved note itself: another note there is not what the old
      // links meant. The backup is the note's old copy and no longer needed.
      if (new_is_staged && r.link_title && r.link_stem) finish_link_rewrite(r, *canonical_vault);
      ::unlink(r.backup_path.c_str());
      ::unlink(record_path.c_str());
      continue;
    }
    if (!old_exists) {
      fs::create_dirs(fs::parent(r.old_path));
      if (::rename(r.backup_path.c_str(), r.old_path.c_str()) != 0)
        fail("Failed to recover {} from {}: {}", r.old_path, r.backup_path, err_text(last_error()));
      ::unlink(record_path.c_str());
      continue;
    }
    // The old path was taken again (a save re-created it) and the move is not known to have
    // committed: the backup may be the only copy of the note, so it is kept beside it.
    if (!restore_beside(r.backup_path, r.old_path))
      fail("Failed to recover {} from {}: {}", r.old_path, r.backup_path, err_text(last_error()));
    ::unlink(record_path.c_str());
  }
}

}  // namespace velto::vault
