/*
 * Wraps the POSIX file calls so that failures come back as error codes and a path with a NUL byte
 * is refused before the system sees it. Whole-file writes go to a temporary file in the target's
 * folder, which then takes the name by rename (replace) or by link (create only). A lock on the
 * replacing writer's temporary file lets the clean-up tell a live one from an abandoned one. Reads
 * either copy the file or map it.
 */
#include "core/fs.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/ids.h"

namespace velto::fs {
namespace {

// Must run before another call can change errno, so callers take it ahead of their close and
// unlink.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::optional<std::error_code> check_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::make_error_code(std::errc::invalid_argument);
  return std::nullopt;
}

std::optional<std::error_code> atomic_write(const std::string& path, std::string_view bytes,
                                            const AtomicWriteOptions& options) {
  return atomic_write_with(path, [&](int fd) { return write_all(fd, bytes); }, options);
}

std::optional<std::error_code> atomic_write_with(const std::string& path,
                                                 const std::function<std::optional<std::error_code>(int fd)>& write,
                                                 const AtomicWriteOptions& options) {
  if (auto ec = check_path(path)) return ec;
  // The temporary file sits in the target's folder because rename does not work across file
  // systems; a bare name has no parent, so "." stands in.
  std::string dir = parent(path);
  if (dir.empty()) dir = ".";
  std::string base = std::filesystem::path(path).filename().string();
  // The shape of this name is what is_atomic_temp_name recognises; change the two together.
  std::string tmp = dir + "/." + base + "." + ids::uuid_v4().substr(0, 8) + ".tmp";

  mode_t mode = options.default_mode;
  bool keep_mode = false;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    mode = st.st_mode & 07777;
    keep_mode = true;
  }
  // O_EXCL makes a name already taken an error, so neither an existing file nor a link there is
  // written through.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return last_error();
  // Held (through `hold`, which shares the open file) until the rename is done: a scan
  // deletes only temporary files that no writer holds.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  // flock belongs to the open file, not to the descriptor, so the lock outlasts the close of `fd`
  // below. Release closes this copy on each way out of the function.
  int hold = ::dup(fd);
  struct Release {
    int& fd;
    ~Release() {
      if (fd >= 0) ::close(fd);
    }
  } release{hold};
  // For failures while `fd` is still open. The error is passed by value, so it was read before
  // close and unlink can change errno.
  auto fail = [&](std::error_code ec) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::optional<std::error_code>(ec);
  };
  if (auto ec = write(fd)) return fail(*ec);
  // The umask applies to open(); an existing file's exact mode is put back explicitly.
  // The replacement keeps the old file's owner and group where this process may set them.
  if (keep_mode && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
    (void)::fchown(fd, st.st_uid, st.st_gid);
  // Comes after fchown, which can clear the set-user and set-group bits.
  if (keep_mode && ::fchmod(fd, mode) != 0) return fail(last_error());
  // Synced before the rename, so that after a crash the name does not lead to bytes that never
  // reached the disk.
  if (options.sync && ::fsync(fd) != 0) return fail(last_error());
  // A delayed write error can show up at close, so it counts as a failed write. The descriptor
  // must not be closed a second time, hence the separate clean-up from here on.
  if (::close(fd) != 0) {
    auto ec = last_error();
    ::unlink(tmp.c_str());
    return ec;
  }
  if (options.before_replace)
    if (auto ec = options.before_replace()) {
      ::unlink(tmp.c_str());
      return ec;
    }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    auto ec = last_error();
    ::unlink(tmp.c_str());
    return ec;
  }
  if (options.sync) {
    // The new name is recorded in the folder, which needs its own fsync for the rename to survive
    // a crash.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return std::nullopt;
}

bool is_atomic_temp_name(std::string_view name) {
  // "." NAME "." eight lower-case hex digits ".tmp"
  constexpr std::string_view kTail = ".tmp";
  // The shortest match has 15 characters, as in ".a.0123abcd.tmp"; this bound also keeps the index
  // arithmetic below from going under zero.
  if (name.size() < 1 + 1 + 1 + 8 + kTail.size() || name.front() != '.' ||
      name.substr(name.size() - kTail.size()) != kTail)
    return false;
  auto id = name.substr(name.size() - kTail.size() - 8, 8);
  if (name[name.size() - kTail.size() - 9] != '.') return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool remove_abandoned_temp(const std::string& path, std::chrono::seconds min_age) {
  if (check_path(path)) return false;
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a pipe that
  // has no writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{}, now_st{};
  bool removed = false;
  // The order matters: the lock is taken before the name is looked up again, so a writer that
  // renamed its file in the meantime is noticed. unlink goes by name, not by descriptor, which is
  // why inode and device are compared.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_mtim.tv_sec + min_age.count() <= ::time(nullptr) &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      // Still the same file at that name (not one a writer has put there since).
      ::lstat(path.c_str(), &now_st) == 0 && now_st.st_ino == st.st_ino && now_st.st_dev == st.st_dev)
    removed = ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

std::string read_file(const std::string& path, std::error_code& ec) {
  ec.clear();
  if (auto bad = check_path(path)) {
    ec = *bad;
    return {};
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ec = last_error();
    return {};
  }
  // Read straight into a buffer of the file's size (one more byte tells the end); files
  // that grow or report no size (pipes, /proc) continue in doubling steps.
  struct stat st{};
  std::size_t cap = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
  std::string out;
  out.resize(cap);
  std::size_t len = 0;
  for (;;) {
    // Grown before the read, because a read into zero bytes returns 0 and would pass for the end
    // of the file.
    if (len == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd, out.data() + len, out.size() - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The bytes read so far are still returned, so callers must look at `ec` and not at the
      // text.
      ec = last_error();
      break;
    }
    if (n == 0) break;
    len += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(len);
  return out;
}

std::optional<MappedFile> MappedFile::open(const std::string& path, std::error_code& ec) {
  ec.clear();
  if (auto bad = check_path(path)) {
    ec = *bad;
    return std::nullopt;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ec = last_error();
    return std::nullopt;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    ec = last_error();
    ::close(fd);
    return std::nullopt;
  }
  // A folder can be opened read-only without error, so it has to be turned away here.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    ec = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  auto size = static_cast<std::size_t>(st.st_size);
  void* data = nullptr;
  // mmap refuses a length of zero; an empty file keeps the null pointer, which gives an empty view
  // and nothing to unmap.
  if (size > 0) {
    data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED) {
      ec = last_error();
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  // The mapping stays valid after its descriptor is closed.
  return MappedFile(data, size);
}

MappedFile::~MappedFile() {
  // Null for an empty file and for an object that was moved from.
  if (data_) ::munmap(data_, size_);
}

bool exists(const std::string& path) {
  if (check_path(path)) return false;
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::error_code> create_dirs(const std::string& path) {
  if (auto bad = check_path(path)) return bad;
  std::error_code ec;
  // The returned flag is false for a folder that already exists, so `ec` alone decides.
  std::filesystem::create_directories(path, ec);
  if (ec) return ec;
  return std::nullopt;
}

std::string error_text(const std::error_code& ec) {
  return fmt::format("{} (os error {})", ec.message(), ec.value());
}

std::string parent(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

std::optional<std::error_code> write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // Without this a write that takes nothing would loop for ever.
    if (n == 0) return std::make_error_code(std::errc::io_error);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::string link_target(const std::string& path) {
  if (check_path(path)) return path;  // refused by the write that follows
  struct stat st{};
  // lstat looks at the link itself; renaming over a link would replace the link and leave its
  // target as it was.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    // Fails for a broken link, which then falls through to the path as given.
    if (::realpath(path.c_str(), buf)) return buf;
  }
  return path;
}

std::optional<FileLock> FileLock::acquire(const std::string& path, Wait wait, std::error_code& ec) {
  ec.clear();
  if (auto bad = check_path(path)) {
    ec = *bad;
    return std::nullopt;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    ec = last_error();
    return std::nullopt;
  }
  const int op = LOCK_EX | (wait == Wait::No ? LOCK_NB : 0);
  while (::flock(fd, op) != 0) {
    if (errno == EINTR) continue;
    // A lock held elsewhere leaves `ec` clear, which is how the caller tells "busy" from a
    // failure.
    if (errno != EWOULDBLOCK) ec = last_error();
    ::close(fd);
    return std::nullopt;
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  // Closing the descriptor releases the lock; -1 marks an object that was moved from.
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::error_code> claim_new(const std::string& temp, const std::string& path) {
  if (auto bad = check_path(temp)) return bad;
  if (auto bad = check_path(path)) return bad;
  // link fails when the name exists, where rename would silently replace it. Both names must be on
  // one file system.
  if (::link(temp.c_str(), path.c_str()) != 0) return std::error_code(errno, std::generic_category());
  ::unlink(temp.c_str());
  return std::nullopt;
}

std::optional<std::error_code> create_new(const std::string& path, std::string_view bytes) {
  if (auto bad = check_path(path)) return bad;
  std::string folder = parent(path);
  std::string tmpl = (folder.empty() ? std::string(".") : folder) + "/.velto-new-XXXXXX";
  // Fills in the X's in place, so `tmpl` holds the real name afterwards. The file starts out
  // owner-only and gets its final mode once the bytes are written.
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::error_code(errno, std::generic_category());
  if (auto err = write_all(fd, bytes)) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return err;
  }
  ::fchmod(fd, 0644);
  if (::close(fd) != 0) {
    // Saved first, since the unlink can change errno.
    int err = errno;
    ::unlink(tmpl.c_str());
    return std::error_code(err, std::generic_category());
  }
  // claim_new keeps the temporary file when it fails, so it is removed here.
  if (auto err = claim_new(tmpl, path)) {
    ::unlink(tmpl.c_str());
    return err;
  }
  return std::nullopt;
}

}  // namespace velto::fs
