/*
 * Checks reading, saving and creating notes against real files in temporary folders. After a
 * success the tests look at content, mode and links on disk; after a refusal they compare the
 * error text and make sure the old content is still there. The last test covers file metadata,
 * path forms and the wording of an I/O error.
 */
#include "vault/file.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/temp_home.h"

namespace velto::vault {
namespace {
using testing::TempDir;

// Gives the message of a CommandError, or "" when the call returns normally. Other exceptions pass
// through and fail the test.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "";
}

TEST(NoteFile, ReadingErrors) {
  TempDir d;
  // 0xE9 is a whole letter in Latin-1, but in UTF-8 it opens a three-byte sequence that never
  // comes.
  testing::write_file(d / "latin1.md", "caf\xe9");
  EXPECT_EQ(error_of([&] { get_note_content(d / "missing.md"); }), "File does not exist: " + (d / "missing.md"));
  EXPECT_EQ(error_of([&] { get_note_content(d.path()); }), "Path is not a file: " + d.path());
  EXPECT_EQ(error_of([&] { get_note_content(d / "latin1.md"); }), "File is not valid UTF-8 text: " + (d / "latin1.md"));
  // The byte reader does no UTF-8 check, so the same file is read unchanged.
  EXPECT_EQ(read_existing_note_bytes(d / "latin1.md"), "caf\xe9");
}

TEST(NoteFile, SaveCreatesParentsReplacesWholeAndKeepsMode) {
  TempDir d;
  std::string p = d / "new/deeper/n.md";
  // Neither folder exists yet. The CRLF must come back as written, with no line-end conversion.
  save_note_content(p, "first\r\n");
  EXPECT_EQ(get_note_content(p), "first\r\n");
  ::chmod(p.c_str(), 0640);
  // Empty content over a longer text shows that nothing of the old note remains, and the 0640 set
  // just before must outlive the save.
  save_note_content(p, "");
  EXPECT_EQ(get_note_content(p), "");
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
  // The target is relative, so it resolves from the link's own folder.
  ASSERT_EQ(::symlink("real.md", (d / "link.md").c_str()), 0);
  save_note_content(d / "link.md", "new");
  struct stat st{};
  // lstat looks at the link itself; stat would follow it and report a regular file either way.
  ASSERT_EQ(::lstat((d / "link.md").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testing::read_file(d / "real.md"), "new");
}

TEST(NoteFile, ReadOnlyAndExistingFilesAreRefusedUntouched) {
  TempDir d;
  std::string p = d / "ro.md";
  testing::write_file(p, "keep");
  ::chmod(p.c_str(), 0444);
  EXPECT_EQ(error_of([&] { save_note_content(p, "x"); }), "File is read-only: " + p);
  // The file is both present and read-only, and the read-only error comes first. Once it is
  // writable, the same call reports that it exists.
  EXPECT_EQ(error_of([&] { create_note_content(p, "x"); }), "File is read-only: " + p);
  ::chmod(p.c_str(), 0644);
  EXPECT_EQ(error_of([&] { create_note_content(p, "x"); }), "File already exists: " + p);
  EXPECT_EQ(testing::read_file(p), "keep");
  // Empty content still makes the file, along with its missing folder.
  create_note_content(d / "sub/empty.md", "");
  EXPECT_EQ(testing::read_file(d / "sub/empty.md"), "");
}

TEST(NoteFile, FailedSaveLeavesTheOldContentWhole) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir d;
  std::string p = d / "f/n.md";
  testing::write_file(p, "old content");
  ::chmod((d / "f").c_str(), 0555);  // no temporary file can be made beside the note
  // The error is kept and compared later, so that the folder is writable again before a check can
  // fail. The note itself stays writable throughout: it is the folder that blocks the save.
  auto err = error_of([&] { save_note_content(p, "new"); });
  ::chmod((d / "f").c_str(), 0755);
  EXPECT_EQ(err.rfind("Failed to save " + p + ": Permission denied", 0), 0u) << err;
  EXPECT_EQ(testing::read_file(p), "old content");
}

TEST(NoteFile, MetadataAndIoPathForms) {
  TempDir d;
  testing::write_file(d / "old.md", "12345");
  // Leaves the access time alone and sets the modification time 100 seconds before the epoch,
  // 23:58:20 UTC on the last day of 1969.
  struct timespec times[2] = {{0, UTIME_OMIT}, {-100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (d / "old.md").c_str(), times, 0), 0);
  auto m = read_file_metadata(d / "old.md");
  EXPECT_EQ(m.size, 5u);
  EXPECT_FALSE(m.modified);  // before 1970
  EXPECT_EQ(error_of([&] { read_file_metadata(d / "none"); }).rfind("Failed to stat " + (d / "none") + ": ", 0), 0u);
  EXPECT_EQ(normalized_for_file_io("\\\\?\\C:/a/b.md"), "\\\\?\\C:\\a\\b.md");
  EXPECT_EQ(normalized_for_file_io("/a/b.md"), "/a/b.md");
  // EINVAL gets advice on renaming or moving the note.
  EXPECT_EQ(note_io_error("save", "p", std::error_code(EINVAL, std::generic_category())),
            "Failed to save note: the path is invalid on this platform. Rename the note or move it to a valid "
            "folder, then try again. Path: p");
}

}  // namespace
}  // namespace velto::vault
