/*
 * Checks reading, saving and creating notes against real files in temporary folders, including
 * what is left on disk after a failure. Running out of room is brought about with a file-size
 * limit, so that a write really stops part-way. The permission retries are tested with a fake
 * writer and a fake pause instead, so no file is touched and no time is spent waiting. Where a
 * message ends in the system's own error text, only its start is compared.
 */
#include "vault/edit/file.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/temp_home.h"
#include "testing/errors.h"
#include "testing/failing_writes.h"

namespace velto::vault {
namespace {
using testing::error_of;
using testing::TempDir;

TEST(NoteFile, ReadingErrors) {
  TempDir d;
  // In Latin-1 the byte E9 is a whole letter, but in UTF-8 it opens a longer sequence that is cut
  // off here. The text reader refuses it, while the byte reader returns it unchanged.
  testing::write_file(d / "latin1.md", "caf\xe9");
  EXPECT_EQ(error_of([&] { get_note_content(d / "missing.md"); }), "File does not exist: " + (d / "missing.md"));
  EXPECT_EQ(error_of([&] { get_note_content(d.path()); }), "Path is not a file: " + d.path());
  EXPECT_EQ(error_of([&] { get_note_content(d / "latin1.md"); }), "File is not valid UTF-8 text: " + (d / "latin1.md"));
  EXPECT_EQ(read_existing_note_bytes(d / "latin1.md"), "caf\xe9");
}

TEST(NoteFile, SaveCreatesParentsReplacesWholeAndKeepsMode) {
  TempDir d;
  std::string p = d / "new/deeper/n.md";
  save_note_content(p, "first\r\n");
  EXPECT_EQ(get_note_content(p), "first\r\n");
  ::chmod(p.c_str(), 0640);
  // Empty content is a real save: the note must end up with no bytes instead of being left alone.
  save_note_content(p, "");
  EXPECT_EQ(get_note_content(p), "");
  // The save puts a new file in the note's place, so 0640 is found here only if the mode is
  // carried over from the old one.
  struct stat st{};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file is left beside the note.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(d / "new/deeper")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(NoteFile, SaveThroughSymlinkKeepsTheLink) {
  TempDir d;
  testing::write_file(d / "real.md", "old");
  // The link's target is relative, so it has to be resolved against the link's folder and not the
  // working directory.
  ASSERT_EQ(::symlink("real.md", (d / "link.md").c_str()), 0);
  save_note_content(d / "link.md", "new");
  struct stat st{};
  // lstat looks at the link itself; stat would follow it and could not tell whether the link was
  // replaced by a file.
  ASSERT_EQ(::lstat((d / "link.md").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testing::read_file(d / "real.md"), "new");
}

TEST(NoteFile, APathHoldingANulByteIsInvalid) {
  // The layer under the guard refuses it too: cut at the NUL, each would name a.md.
  TempDir d;
  testing::write_file(d / "a.md", "kept");
  // The NUL is made with the count constructor, because a "\0" literal would convert to an empty
  // string.
  const std::string bad = d / "a.md" + std::string(1, '\0') + ".bak";
  // A message's text ends at the NUL of the path it quotes.
  const std::string shown = d / "a.md";
  const std::string invalid = "note: the path is invalid on this platform. Rename the note or move it to a valid "
                              "folder, then try again. Path: " + shown;
  EXPECT_EQ(error_of([&] { save_note_content(bad, "lost"); }), "Failed to save " + invalid);
  EXPECT_EQ(error_of([&] { create_note_content(bad, "lost"); }), "Failed to create " + invalid);
  // A read has one message for a refused path and a failed stat, so it says the file is absent,
  // not that the path is invalid.
  EXPECT_EQ(error_of([&] { get_note_content(bad); }), "File does not exist: " + shown);
  EXPECT_EQ(testing::read_file(d / "a.md"), "kept");
}

TEST(NoteFile, ReadOnlyAndExistingFilesAreRefusedUntouched) {
  TempDir d;
  std::string p = d / "ro.md";
  testing::write_file(p, "keep");
  ::chmod(p.c_str(), 0444);
  // The refusal comes from the mode bits, so it holds even for a user whom the system would let
  // write.
  EXPECT_EQ(error_of([&] { save_note_content(p, "x"); }), "File is read-only: " + p);
  EXPECT_EQ(error_of([&] { create_note_content(p, "x"); }), "File is read-only: " + p);
  ::chmod(p.c_str(), 0644);
  // With the write bits back, the same create gets past the read-only check and meets the existing
  // file.
  EXPECT_EQ(error_of([&] { create_note_content(p, "x"); }), "File already exists: " + p);
  EXPECT_EQ(testing::read_file(p), "keep");
  create_note_content(d / "sub/empty.md", "");
  EXPECT_EQ(testing::read_file(d / "sub/empty.md"), "");
}

TEST(NoteFile, FailedSaveLeavesTheOldContentWhole) {
  // A save that runs out of room half-way (a file-size limit stands in for a full disk).
  TempDir d;
  std::string p = d / "n.md";
  testing::write_file(p, "old content");
  // The limit is set in a child process, because it lowers the hard limit too, which an ordinary
  // process cannot raise again for the tests that follow.
  pid_t pid = ::fork();
  // Going over the limit sends SIGXFSZ, which by default ends the process. With the signal ignored
  // the write returns an error instead, and the save can report it.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    // The child reports through its exit code: 0 for the expected message, 2 for another message,
    // 1 if the save went through. _exit leaves without running the exit handlers copied from the
    // parent.
    try {
      save_note_content(p, std::string(100000, 'x'));
    } catch (const CommandError& e) {
      ::_exit(std::string(e.what()).rfind("Failed to save " + p + ": ", 0) == 0 ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testing::read_file(p), "old content");
  int files = 0;
  // One regular file means only n.md is left, so the half-written temporary file was removed.
  for (auto& e : std::filesystem::directory_iterator(d.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(NoteFile, FailedCreateLeavesNoNoteBehind) {
  // A new note that runs out of room half-way leaves its name free, not a shortened note.
  TempDir d;
  std::string p = d / "new.md";
  // Uses the same codes as the child above: 0 for the expected message, 2 for another one, 1 if
  // the create went through.
  int code = testing::run_with_file_size_limit(4096, [&] {
    try {
      create_note_content(p, std::string(100000, 'x'));
    } catch (const CommandError& e) {
      return std::string(e.what()).rfind("Failed to create " + p + ": ", 0) == 0 ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(code, 0);
  // An empty folder rules out a leftover temporary file as well as a shortened note.
  EXPECT_TRUE(std::filesystem::is_empty(d.path()));
}

TEST(NoteFile, RefusedPermissionIsRetriedWithGrowingPauses) {
  struct Case {
    std::vector<int> failures;  // errno of each failing write, in order; then success
    std::vector<int> pauses_ms;
    std::size_t writes;
    bool ok;
  };
  const Case cases[] = {
      {{}, {}, 1, true},
      {{EACCES, EPERM}, {25, 50}, 3, true},  // 75 ms of pauses, then the third write succeeds
      {{EACCES, EACCES, EACCES, EACCES}, {25, 50, 100, 200}, 5, true},
      {{EACCES, EACCES, EACCES, EACCES, EACCES}, {25, 50, 100, 200}, 5, false},  // five writes at most
      {{ENOSPC}, {}, 1, false},  // any other failure ends the retries at once
      {{EACCES, ENOSPC}, {25}, 2, false},
  };
  for (const auto& c : cases) {
    std::size_t writes = 0;
    std::vector<int> pauses;
    // Fails once for each listed errno and then succeeds: with {EACCES, EPERM}, calls 1 and 2 fail
    // and call 3 returns no error.
    auto write = [&](const std::string&, std::string_view) -> std::optional<std::error_code> {
      ++writes;
      if (writes <= c.failures.size()) return std::error_code(c.failures[writes - 1], std::generic_category());
      return std::nullopt;
    };
    // Records the length and returns at once, so the pauses can be compared without waiting for
    // them.
    auto pause = [&](std::chrono::milliseconds d) { pauses.push_back(static_cast<int>(d.count())); };
    bool ok = true;
    try {
      write_with_permission_retry("/v/n.md", "x", write, pause, "/v/n.md");
    } catch (const CommandError& e) {
      ok = false;
      EXPECT_EQ(std::string(e.what()).rfind("Failed to save /v/n.md: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(ok, c.ok) << c.failures.size();
    EXPECT_EQ(writes, c.writes) << c.failures.size();
    EXPECT_EQ(pauses, c.pauses_ms) << c.failures.size();
  }
}

TEST(NoteFile, MetadataAndIoPathForms) {
  TempDir d;
  testing::write_file(d / "old.md", "12345");
  // UTIME_OMIT leaves the access time as it is; the modification time becomes 100 seconds before
  // the epoch.
  struct timespec times[2] = {{0, UTIME_OMIT}, {-100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (d / "old.md").c_str(), times, 0), 0);
  auto m = read_file_metadata(d / "old.md");
  EXPECT_EQ(m.size, 5u);
  EXPECT_FALSE(m.modified);  // before 1970
  EXPECT_EQ(error_of([&] { read_file_metadata(d / "none"); }).rfind("Failed to stat " + (d / "none") + ": ", 0), 0u);
  // Only a path with the device prefix has its slashes turned; the plain path on the next line
  // comes back unchanged.
  EXPECT_EQ(normalized_for_file_io("\\\\?\\C:/a/b.md"), "\\\\?\\C:\\a\\b.md");
  EXPECT_EQ(normalized_for_file_io("/a/b.md"), "/a/b.md");
  EXPECT_EQ(note_io_error("save", "p", std::error_code(EINVAL, std::generic_category())),
            "Failed to save note: the path is invalid on this platform. Rename the note or move it to a valid "
            "folder, then try again. Path: p");
}

}  // namespace
}  // namespace velto::vault
