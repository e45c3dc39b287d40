// A longer run of the killed-rename check: NOTES notes (default 2000), one link each to
// the renamed note, killed RUNS times (default 50) at a random point of the move or of
// its link rewrite; after the recovery a scan runs, the note is at its old path with no
// link changed or at its new path with no link to the old one, and every note is whole.
//   build/bench/velto_rename_crash_bench [NOTES] [RUNS] [SEED]
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/fs.h"
#include "vault/edit/rename.h"
#include "vault/edit/rename_transaction.h"

namespace {
namespace sfs = std::filesystem;
using namespace velto;

std::string note_text(int i, const char* target) { return "# N" + std::to_string(i) + "\nsee [[" + target + "]]\n"; }

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const std::string& path) {
  std::error_code ec;
  return fs::read_file(path, ec);
}

}  // namespace

int main(int argc, char** argv) {
  const int notes = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
  std::mt19937 rng(argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 49u);
  const char* steps[] = {"staged", "record_written", "backup_moved", "claimed", "marked", "links_read"};
  int at_old = 0, at_new = 0, faults = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int run = 0; run < runs; ++run) {
    std::string tmpl = (sfs::temp_directory_path() / "velto-rename-crash-XXXXXX").string();
    const std::string v = ::mkdtemp(tmpl.data());
    write(v + "/old.md", "# Old\nbody\n");
    for (int i = 0; i < notes; ++i) write(v + "/n" + std::to_string(i) + ".md", note_text(i, "old"));
    // One point in seven is a step of the move, the others a number of rewritten notes.
    const std::string point =
        rng() % 7 == 0 ? steps[rng() % std::size(steps)] : std::to_string(1 + rng() % static_cast<unsigned>(notes));
    pid_t pid = ::fork();
    if (pid == 0) {
      std::atomic<int> rewritten{0};
      vault::set_rename_step_hook([&](std::string_view step) {
        if (step == point || (step == "link_rewrite_staged" && std::to_string(++rewritten) == point)) ::_exit(0);
      });
      try {
        vault::rename_note_filename(v, v + "/old.md", "new");
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    vault::recover_pending_rename_transactions(v);
    const bool old_there = fs::exists(v + "/old.md"), new_there = fs::exists(v + "/new.md");
    bool ok = old_there != new_there && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (int i = 0; ok && i < notes; ++i)
      ok = read(v + "/n" + std::to_string(i) + ".md") == note_text(i, old_there ? "old" : "new");
    if (!ok) {
      ++faults;
      std::printf("FAULT at %s: %s\n", point.c_str(), v.c_str());
      continue;  // kept for a look
    }
    (old_there ? at_old : at_new)++;
    sfs::remove_all(v);
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d runs of %d notes in %.1f s: %d at the old path, %d at the new, %d faults\n", runs, notes, s, at_old,
              at_new, faults);
  return faults ? 1 : 0;
}
