// Scan benchmark: the in-process full scan of an existing vault folder (no git dates, no
// cache), against reading the same files' bytes in the same run. Besides wall time it
// prints the CPU time spent, which stays meaningful on a busy machine, and the same work
// done on one thread.
//
//   velto_scan_bench DIR [RUNS] [--dump FILE] [--dump-scan FILE] [--only read|scan|serial]
//
// With --dump every file's entry (walk order) is written as JSON lines, with --dump-scan the
// scan's answer, so two builds can be compared byte for byte on a large vault.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "core/fs.h"
#include "vault/model/entry.h"
#include "vault/index/scan.h"

namespace {
using Clock = std::chrono::steady_clock;

double cpu_now() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Timing {
  double wall = 1e30;
  double cpu = 1e30;
};

template <class F>
Timing best_of(int runs, F&& f) {
  Timing best;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    double c = cpu_now();
    f();
    best.wall = std::min(best.wall, std::chrono::duration<double>(Clock::now() - t).count());
    best.cpu = std::min(best.cpu, cpu_now() - c);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [RUNS] [--dump FILE]\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  int runs = 5;
  std::string dump, dump_scan, only;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) dump = argv[++i];
    else if (std::strcmp(argv[i], "--dump-scan") == 0 && i + 1 < argc) dump_scan = argv[++i];
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    else runs = std::max(1, std::atoi(argv[i]));
  }
  const velto::git::FileDates no_dates;
  auto files = velto::vault::scan_all_files(dir);
  std::size_t bytes = 0;
  auto read_all = [&] {
    bytes = 0;
    for (const auto& f : files) {
      std::error_code ec;
      bytes += velto::fs::read_file(f.path, ec).size();
    }
  };
  read_all();  // warm the page cache for both sides
  // With --only, one phase alone (for profiling or counting instructions).
  auto phase = [&](const char* name, int n) { return only.empty() || only == name ? n : 0; };
  auto read = best_of(phase("read", runs), read_all);
  std::size_t count = 0;
  auto scan = best_of(phase("scan", runs), [&] { count = velto::vault::scan_vault(dir, no_dates).size(); });
  auto serial = best_of(phase("serial", runs), [&] {
    for (const auto& f : files) {
      try {
        (void)velto::vault::parse_by_kind(f.path, std::nullopt);
      } catch (const std::exception&) {
      }
    }
  });
  std::printf("files %zu, entries %zu, %zu bytes\n", files.size(), count, bytes);
  auto ran = [&](const char* name) { return only.empty() || only == name; };
  if (ran("read")) std::printf("read bytes (1 thread)   %8.3f s wall  %8.3f s cpu\n", read.wall, read.cpu);
  if (ran("scan") && only.empty())
    std::printf("scan_vault (parallel)   %8.3f s wall  %8.3f s cpu  %6.2fx read (wall)  %6.2fx read (cpu)\n",
                scan.wall, scan.cpu, scan.wall / read.wall, scan.cpu / read.cpu);
  else if (ran("scan"))
    std::printf("scan_vault (parallel)   %8.3f s wall  %8.3f s cpu\n", scan.wall, scan.cpu);
  if (ran("serial") && only.empty())
    std::printf("parse all (1 thread)    %8.3f s wall  %8.3f s cpu  %6.2fx read (cpu)\n", serial.wall, serial.cpu,
                serial.cpu / read.cpu);
  else if (ran("serial"))
    std::printf("parse all (1 thread)    %8.3f s wall  %8.3f s cpu\n", serial.wall, serial.cpu);

  if (!dump.empty()) {
    std::ofstream out(dump);
    for (const auto& f : files) {
      try {
        out << velto::vault::to_json(velto::vault::parse_by_kind(f.path, std::nullopt)).dump() << '\n';
      } catch (const std::exception& e) {
        out << "error: " << e.what() << '\n';
      }
    }
  }
  if (!dump_scan.empty()) {  // the scan's own answer, newest first
    std::ofstream out(dump_scan);
    for (const auto& e : velto::vault::scan_vault(dir, no_dates)) out << velto::vault::to_json(e).dump() << '\n';
  }
  return 0;
}
