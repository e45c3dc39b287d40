#include "core/fs.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace velto::fs {
namespace {

std::size_t entries(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(ReadFile, WholeFilesMappedOrCopied) {
  testing::TempDir dir;
  std::string big(200000, 'x');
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
  EXPECT_FALSE(atomic_write(path, "new"));
  EXPECT_EQ(testing::read_file(path), "new");
  struct stat st{};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(entries(dir.path()), 1u);  // no temporary file left
}

TEST(AtomicWrite, FailedWriteLeavesOldFileIntact) {
  testing::TempDir dir;
  auto path = dir / "settings.json";
  testing::write_file(path, "precious");
  // A child process whose file-size limit makes the write fail half-way.
  pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{16, 16};
    setrlimit(RLIMIT_FSIZE, &lim);
    auto err = atomic_write(path, std::string(1 << 20, 'x'));
    _exit(err ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
  EXPECT_EQ(testing::read_file(path), "precious");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicWrite, RefusesFolderAndMissingParent) {
  testing::TempDir dir;
  EXPECT_TRUE(atomic_write(dir.path(), "x"));
  EXPECT_TRUE(atomic_write(dir / "missing/a.txt", "x"));
}

}  // namespace
}  // namespace velto::fs
