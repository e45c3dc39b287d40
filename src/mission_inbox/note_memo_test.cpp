#include "mission_inbox/note_memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace velto::mission_inbox {
namespace {

using testing::TempDir;

std::string note(std::string_view id) { return "---\ntype: Mission\nmission_id: \"" + std::string(id) + "\"\n---\n# Mission\n"; }

// Writes `text` in place (same inode) and, when asked, moves the modification time back a
// second, so that a change of the same size shows in the time whatever the clock's grain.
void rewrite(const std::string& path, const std::string& text, bool older_time) {
  struct stat before{};
  ::stat(path.c_str(), &before);
  testing::write_file(path, text);
  if (!older_time) return;
  timespec times[2] = {before.st_atim, before.st_mtim};
  times[1].tv_sec -= 1;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(NoteMemo, TrustsANoteOnlyWhileItsFileIsUnchanged) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& dir)> change;
    bool still_of_mission;
  };
  const Case cases[] = {
      {"untouched", [](auto&, auto&) {}, true},
      {"another mission, longer", [](auto& p, auto&) { rewrite(p, note("msn_someone_else"), false); }, false},
      {"another mission, same size", [](auto& p, auto&) { rewrite(p, note("msn_abc999"), true); }, false},
      {"no longer UTF-8, same size", [](auto& p, auto&) { rewrite(p, note("msn_abc123") .replace(4, 1, "\xFF"), true); }, false},
      {"removed", [](auto& p, auto&) { std::filesystem::remove(p); }, false},
      {"a link to the note in its place",
       [](auto& p, auto& d) {
         std::filesystem::rename(p, d + "/kept.md");
         std::filesystem::create_symlink(d + "/kept.md", p);
       },
       false},
  };
  // Looked at by its path, or from its open folder.
  for (bool from_folder : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (from_folder ? ", from the folder" : ", by path"));
      TempDir dir;
      NoteMemo memo;
      std::string path = dir.path() + "/Mission - A - b.md";
      int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      auto of = [&](std::string_view id) {
        return from_folder ? memo.is_note_of(path, id, fd, "Mission - A - b.md") : memo.is_note_of(path, id);
      };
      testing::write_file(path, note("msn_abc123"));
      EXPECT_FALSE(of("msn_other"));
      memo.wrote(path, note("msn_abc123"), "msn_abc123");
      EXPECT_TRUE(of("msn_abc123"));
      c.change(path, dir.path());
      EXPECT_EQ(of("msn_abc123"), c.still_of_mission);
      ::close(fd);
    }
  }
}

TEST(NoteMemo, AFileChangedBeforeItWasSeenIsRead) {
  TempDir dir;
  NoteMemo memo;
  std::string path = dir.path() + "/n.md";
  // Written as one mission's note, but already another's (of another size) when remembered.
  testing::write_file(path, note("msn_someone_else"));
  memo.wrote(path, note("msn_abc123"), "msn_abc123");
  EXPECT_FALSE(memo.is_note_of(path, "msn_abc123"));
  EXPECT_TRUE(memo.is_note_of(path, "msn_someone_else"));
}

}  // namespace
}  // namespace velto::mission_inbox
