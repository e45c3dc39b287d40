/*
 * Checks attachment naming, strict base64 decoding, storing, copying and note deletion against
 * temporary folders. The store and copy tests count everything in the attachments folder, so a
 * leftover temporary file or a refused input that was stored anyway would show up as a wrong
 * total.
 */
#include "vault/edit/image.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "core/encoding.h"
#include "core/error.h"
#include "core/fs.h"
#include "testing/temp_home.h"
#include "testing/errors.h"
#include "vault/edit/trash.h"

namespace velto::vault {
namespace {
using testing::error_of;
using testing::TempDir;

// Hidden names are included, so a temporary file starting with a dot is seen. A folder that cannot
// be opened gives an empty set.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (auto* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    ::closedir(d);
  }
  return out;
}

std::string base_name(const std::string& p) { return p.substr(p.rfind('/') + 1); }

TEST(Attachments, SanitisedNames) {
  // The space and each bracket turn into one "_" apiece, hence two in a row before the 1.
  EXPECT_EQ(sanitize_attachment_name("my photo (1).png"), "my_photo__1_.png");
  EXPECT_EQ(sanitize_attachment_name("Été-日本_٣.pdf"), "Été-日本_٣.pdf");
  // Replacement goes by character, not by byte: the control character and the four-byte emoji give
  // one "_" each.
  EXPECT_EQ(sanitize_attachment_name("a/b\\c\x01😀.png"), "a_b_c__.png");
}

TEST(Attachments, Base64IsStrictAndDescribesTheFault) {
  std::string fault;
  EXPECT_EQ(encoding::unbase64_strict("aGVsbG8=", fault), "hello");
  // Offsets count from zero, so the ":" (58) in "data:" is at offset 4. In "aGVsbG9=" the final
  // group carries 18 bits for two bytes, and "9" has the value 61, binary 111101, whose two spare
  // low bits are not zero; "8" is 60 and leaves them clear.
  struct Case {
    const char* in;
    const char* fault;
  } cases[] = {
      {"data:image/png;base64,aGVsbG8=", "Invalid symbol 58, offset 4."},
      {"aGVs\nbG8=", "Invalid symbol 10, offset 4."},
      {"aGVsbG8", "Invalid padding"},
      {"aGVsb", "Invalid input length: 5"},
      {"aGVsbG9=", "Invalid last symbol 57, offset 6."},
      {"aG=s", "Invalid symbol 115, offset 3."},
  };
  for (auto& c : cases) {
    // Cleared so that a message left by the previous case cannot match by accident.
    fault.clear();
    EXPECT_FALSE(encoding::unbase64_strict(c.in, fault)) << c.in;
    EXPECT_EQ(fault, c.fault) << c.in;
  }
}

TEST(Attachments, SaveStoresUniqueNamesAndNeverOverwrites) {
  TempDir v;
  auto data = encoding::base64("PNGDATA");
  std::set<std::string> paths;
  // Quick saves can fall in the same millisecond, which makes them compete for one name and take
  // numbered suffixes.
  for (int i = 0; i < 20; ++i) paths.insert(save_image(v.path(), "my photo (1).png", data));
  EXPECT_EQ(paths.size(), 20u);  // same millisecond or not, every store has its own file
  for (auto& p : paths) {
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(p.rfind(v / "attachments/", 0), 0u);
    EXPECT_NE(base_name(p).find("-my_photo__1_"), std::string::npos) << p;
    EXPECT_EQ(testing::read_file(p), "PNGDATA");
  }
  EXPECT_EQ(entries(v / "attachments").size(), 20u);  // no temporary file left behind

  EXPECT_NE(save_image(v.path(), "tool.exe", data), "");
  EXPECT_NE(save_attachment(v.path(), "report.PDF", data), "");
  EXPECT_EQ(error_of([&] { save_attachment(v.path(), "notes.docx", data); }), "Unsupported attachment type: notes.docx");
  EXPECT_EQ(error_of([&] { save_image(v.path(), "x.png", "aGVsbG8"); }), "Invalid base64 data: Invalid padding");
  // The 20 earlier files plus the two accepted here; the two refused saves add nothing.
  EXPECT_EQ(entries(v / "attachments").size(), 22u);
}

TEST(Attachments, CopyTakesRegularFilesOnly) {
  TempDir v, src;
  testing::write_file(src / "photo.JPG", "jpeg");
  // The accepted list has "tiff" but not "tif", so this file serves as the unsupported image.
  testing::write_file(src / "scan.tif", "tif");
  testing::write_file(src / "doc.pdf", "pdf");
  ::mkdir((src / "x.png").c_str(), 0755);
  ::mkfifo((src / "pipe.png").c_str(), 0644);
  auto p = copy_image_to_vault(v.path(), src / "photo.JPG");
  EXPECT_EQ(testing::read_file(p), "jpeg");
  EXPECT_TRUE(fs::exists(src / "photo.JPG"));
  EXPECT_EQ(testing::read_file(copy_attachment_to_vault(v.path(), src / "doc.pdf")), "pdf");
  EXPECT_EQ(error_of([&] { copy_image_to_vault(v.path(), src / "scan.tif"); }),
            "Not a supported image format: " + (src / "scan.tif"));
  EXPECT_EQ(error_of([&] { copy_attachment_to_vault(v.path(), src / "photo.JPG"); }),
            "Not a supported attachment format: " + (src / "photo.JPG"));
  EXPECT_EQ(error_of([&] { copy_image_to_vault(v.path(), src / "none.png"); }),
            "Source file does not exist: " + (src / "none.png"));
  // The folder passes the extension and existence checks and is refused later. Only the prefix is
  // compared, as the rest is the system's own wording.
  EXPECT_EQ(error_of([&] { copy_image_to_vault(v.path(), src / "x.png"); }).rfind("Failed to copy image: ", 0), 0u);
  // A FIFO is refused at once rather than read (or waited on) forever.
  EXPECT_EQ(error_of([&] { copy_image_to_vault(v.path(), src / "pipe.png"); }),
            "Failed to copy image: not a regular file");
  // Only photo.JPG and doc.pdf were copied.
  EXPECT_EQ(entries(v / "attachments").size(), 2u);
}

TEST(Deletion, SingleAndBatch) {
  TempDir v;
  testing::write_file(v / "a.md", "a");
  testing::write_file(v / "b.md", "b");
  ::mkdir((v / "folder").c_str(), 0755);
  EXPECT_EQ(error_of([&] { delete_note(v / "folder"); }), "Path is not a file: " + (v / "folder"));
  EXPECT_EQ(error_of([&] { delete_note(v / "none.md"); }), "File does not exist: " + (v / "none.md"));
  EXPECT_EQ(delete_note(v / "a.md"), v / "a.md");
  EXPECT_FALSE(fs::exists(v / "a.md"));
  // Where a single deletion throws, the batch passes over the missing note and the folder and
  // returns just the paths it deleted.
  auto deleted = batch_delete_notes({v / "b.md", v / "missing.md", v / "folder"});
  EXPECT_EQ(deleted, std::vector<std::string>{v / "b.md"});
  EXPECT_TRUE(fs::exists(v / "folder"));
}

}  // namespace
}  // namespace velto::vault
