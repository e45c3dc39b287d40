/*
 * Runs the file helpers on real files in temporary folders. Besides the contents, many tests count
 * the folder's entries to show that no temporary file stays behind. The before_replace hook serves
 * as a window into the moment when old and new file exist side by side, and a forked child stands
 * for a lock holder that dies.
 */
#include "core/fs.h"

#include <filesystem>
#include <sys/stat.h>
#include <climits>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/failing_writes.h"
#include "testing/temp_home.h"
#include "testing/vault_fixture.h"

namespace velto::fs {
namespace {

// Counts the direct entries, hidden ones included, so that a left-over temporary file shows up.
std::size_t entries(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(ReadFile, WholeFilesMappedOrCopied) {
  testing::TempDir dir;
  std::string big(200000, 'x');
  // A different last byte catches a read that loses or repeats the end.
  big[199999] = 'y';
  testing::write_file(dir / "big", big);
  testing::write_file(dir / "empty", "");
  std::error_code ec;
  EXPECT_EQ(read_file(dir / "big", ec), big);
  EXPECT_FALSE(ec);
  auto m = MappedFile::open(dir / "big", ec);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->view(), big);
  auto e = MappedFile::open(dir / "empty", ec);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->view().empty());
  // The mapping keeps the bytes it was opened on when the file is replaced by rename.
  testing::write_file(dir / "next", "new");
  // The rename gives the name to another inode; the mapping still holds the old one.
  ASSERT_EQ(::rename((dir / "next").c_str(), (dir / "big").c_str()), 0);
  EXPECT_EQ(m->view(), big);
  EXPECT_FALSE(MappedFile::open(dir / "missing", ec));
  EXPECT_EQ(ec.value(), ENOENT);
  EXPECT_FALSE(MappedFile::open(dir.path(), ec));  // a folder
  EXPECT_TRUE(ec);
}

TEST(AtomicWrite, ReplacesContentAndKeepsMode) {
  testing::TempDir dir;
  auto path = dir / "a.json";
  testing::write_file(path, "old");
  ::chmod(path.c_str(), 0600);
  // The result is an optional error, so false means success.
  EXPECT_FALSE(atomic_write(path, "new"));
  EXPECT_EQ(testing::read_file(path), "new");
  struct stat st{};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(entries(dir.path()), 1u);  // no temporary file left
}

// The limit is 16 bytes and the content 1048576, so some bytes can be written before the failure.
// The callback gives 0 when atomic_write reports an error, which makes 0 the expected code.
TEST(AtomicWrite, FailedWriteLeavesOldFileIntact) {
  testing::TempDir dir;
  auto path = dir / "settings.json";
  testing::write_file(path, "precious");
  // A file-size limit makes the write fail half-way.
  int code = testing::run_with_file_size_limit(16, [&] { return atomic_write(path, std::string(1 << 20, 'x')) ? 0 : 1; });
  EXPECT_EQ(code, 0) << "the write should have failed";
  EXPECT_EQ(testing::read_file(path), "precious");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicWrite, TheLastCheckComesWithTheNewBytesOnDiskAndCanStopTheReplace) {
  testing::TempDir dir;
  auto path = dir / "note.md";
  // The same steps with the hook agreeing and refusing; the folder must end with one entry both
  // ways.
  for (bool refuse : {false, true}) {
    testing::write_file(path, "old");
    std::size_t entries_seen = 0;
    auto err = atomic_write(path, "new", {.before_replace = [&]() -> std::optional<std::error_code> {
      entries_seen = entries(dir.path());  // the finished temporary file beside the old one
      if (refuse) return std::make_error_code(std::errc::operation_canceled);
      return std::nullopt;
    }});
    // The old note and the finished temporary file; 0 would mean that the hook was never called.
    EXPECT_EQ(entries_seen, 2u);
    EXPECT_EQ(err.has_value(), refuse);
    EXPECT_EQ(testing::read_file(path), refuse ? "old" : "new");
    EXPECT_EQ(entries(dir.path()), 1u);
  }
}

TEST(AtomicWrite, ItsTemporaryFileIsDeletedOnlyOnceNoWriterHoldsIt) {
  testing::TempDir dir;
  auto path = dir / "note.md";
  testing::write_file(path, "old");
  std::optional<bool> removed_while_written;
  std::string temp;
  auto err = atomic_write(path, "new", {.before_replace = [&]() -> std::optional<std::error_code> {
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      if (is_atomic_temp_name(e.path().filename().string())) temp = e.path().string();
    // With a minimum age of zero the age test passes, so the writer's lock is what prevents the
    // deletion. The lock conflicts even within one process because the file is opened a second
    // time.
    removed_while_written = remove_abandoned_temp(temp, std::chrono::seconds(0));
    return std::nullopt;
  }});
  // The rename still finds its temporary file, which shows that the attempt did no harm.
  EXPECT_FALSE(err);
  EXPECT_EQ(temp.substr(temp.rfind('/') + 1, 9), ".note.md.");
  EXPECT_EQ(removed_while_written, false);
  EXPECT_EQ(testing::read_file(path), "new");
  // One its writer left: kept while recent, deleted once older than the limit.
  const std::string left = dir / ".note.md.0123abcd.tmp";
  testing::write_file(left, "half");
  // The file was written just now, so it is too young for the limit of 600 seconds; an mtime 3600
  // seconds back passes it.
  EXPECT_FALSE(remove_abandoned_temp(left, std::chrono::seconds(600)));
  testing::set_mtime(left, ::time(nullptr) - 3600);
  EXPECT_TRUE(remove_abandoned_temp(left, std::chrono::seconds(600)));
  EXPECT_FALSE(exists(left));
  for (const char* name : {".note.md.0123abcd.tmp", ".a.0123abcd.tmp"}) EXPECT_TRUE(is_atomic_temp_name(name)) << name;
  // In turn: no leading dot, upper-case digits, seven digits, no id, an empty NAME, and a dash
  // where the dot belongs.
  for (const char* name : {"note.md.0123abcd.tmp", ".note.md.0123ABCD.tmp", ".note.md.0123abc.tmp", ".notes.tmp",
                           "..0123abcd.tmp", ".note.md-0123abcd.tmp"})
    EXPECT_FALSE(is_atomic_temp_name(name)) << name;
}

TEST(CheckPath, ANulBytePathIsRefusedByEveryHelper) {
  testing::TempDir dir;
  testing::write_file(dir / "a.md", "kept");
  // As a C string this path ends at "a.md", so a helper that skipped the check would act on the
  // existing file. That is why its content is compared at the end.
  const std::string bad = dir / "a.md" + std::string(1, '\0') + "/../b.md";
  const auto invalid = std::make_error_code(std::errc::invalid_argument);
  EXPECT_EQ(check_path(bad), invalid);
  EXPECT_FALSE(check_path(dir / "a.md"));
  EXPECT_EQ(atomic_write(bad, "lost"), invalid);
  EXPECT_EQ(create_new(bad, "lost"), invalid);
  EXPECT_EQ(create_dirs(bad), invalid);
  EXPECT_FALSE(exists(bad));
  std::error_code ec;
  EXPECT_EQ(read_file(bad, ec), "");
  EXPECT_EQ(ec, invalid);
  EXPECT_EQ(testing::read_file(dir / "a.md"), "kept");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicWrite, RefusesFolderAndMissingParent) {
  testing::TempDir dir;
  // A folder is refused before a temporary file is made; with a missing parent it is the open of
  // the temporary file that fails.
  EXPECT_TRUE(atomic_write(dir.path(), "x"));
  EXPECT_TRUE(atomic_write(dir / "missing/a.txt", "x"));
}

TEST(LinkTarget, ALinkGivesItsFinalTargetAnythingElseItself) {
  testing::TempDir dir;
  testing::write_file(dir / "real/note.md", "x");
  ::symlink("real/note.md", (dir / "one.md").c_str());
  ::symlink("one.md", (dir / "two.md").c_str());
  ::symlink("missing.md", (dir / "broken.md").c_str());
  char real[PATH_MAX];
  // The expected path is resolved too, since the temporary folder may itself lie behind a link.
  ASSERT_TRUE(::realpath((dir / "real/note.md").c_str(), real));
  // Two links deep: "two.md" leads to "one.md", which leads to the note.
  EXPECT_EQ(link_target(dir / "two.md"), real);
  EXPECT_EQ(link_target(dir / "broken.md"), dir / "broken.md");
  EXPECT_EQ(link_target(dir / "real/note.md"), dir / "real/note.md");
}

TEST(FileLock, OneHolderAtATimeAndGoneWithItsHolder) {
  testing::TempDir dir;
  const auto path = dir / "x.lock";
  std::error_code ec;
  auto first = FileLock::acquire(path, FileLock::Wait::No, ec);
  ASSERT_TRUE(first) << ec.message();
  // A second acquire opens the file anew, so it conflicts with the first although both are in the
  // same process.
  EXPECT_FALSE(FileLock::acquire(path, FileLock::Wait::No, ec));
  EXPECT_FALSE(ec) << "a held lock is not an error";
  // Released before the fork; otherwise the child could not get the lock.
  first.reset();
  // A holder that dies without releasing the lock leaves no stale lock behind.
  pid_t pid = ::fork();
  // The child leaves through _exit, which runs no destructors, so the lock is dropped by the
  // kernel and not by FileLock. Its exit code tells whether it held the lock at all.
  if (pid == 0) {
    std::error_code cec;
    auto held = FileLock::acquire(path, FileLock::Wait::No, cec);
    ::_exit(held ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Without this check a child that never got the lock would let the next line pass for nothing.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(FileLock::acquire(path, FileLock::Wait::No, ec));
  // The lock file is created when missing, but its folder is not; unlike a held lock, this sets
  // `ec`.
  EXPECT_FALSE(FileLock::acquire(dir / "missing/x.lock", FileLock::Wait::No, ec));
  EXPECT_TRUE(ec);
}

}  // namespace
}  // namespace velto::fs
