// Vault benchmark: generates a realistic vault (notes with frontmatter and wikilinks in
// folders, a git history), then times a cold rescan and a warm listing, each in a new
// process as the app's first call would run, and the in-process full scan and cache
// reload, each printed as a ratio against reading the same files' bytes in the same run.
//
//   velto_vault_bench [NOTES [COMMITS [DIR [--reuse]]]]   (defaults: 10000 notes, 200 commits)
//
// --reuse keeps a vault already generated in DIR by an earlier run with the same NOTES and
// COMMITS (generating 100,000 notes takes minutes).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "core/fs.h"
#include "core/process.h"
#include "git/runner.h"
#include "vault/index/cache.h"
#include "vault/index/cache_reader.h"
#include "vault/index/scan.h"

namespace {
namespace sfs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void git(const std::string& repo, std::vector<std::string> args, const std::string& date = "") {
  velto::process::Spec s;
  s.program = "git";
  s.args = {"-c", "user.name=Bench", "-c", "user.email=bench@example.test", "-c", "commit.gpgsign=false"};
  s.args.insert(s.args.end(), args.begin(), args.end());
  s.cwd = repo;
  s.discard_stdout = true;
  if (!date.empty()) s.env_overrides["GIT_AUTHOR_DATE"] = date, s.env_overrides["GIT_COMMITTER_DATE"] = date;
  auto r = velto::process::run(s);
  if (!r.success()) {
    std::fprintf(stderr, "git %s failed: %s\n", args[0].c_str(), r.err.c_str());
    std::exit(1);
  }
}

const char* kWords[] = {"client", "mission", "draft", "review", "budget", "timeline", "agent", "note", "vault",
                        "design", "report", "meeting", "launch", "research", "contract", "invoice", "feedback"};
const char* kTypes[] = {"Project", "Meeting", "Person", "Note", "Mission", "Idea"};
const char* kFolders[] = {"Projects", "Projects/Active", "Projects/Archive", "People", "Meetings/2024",
                          "Meetings/2025", "Notes", "Notes/Ideas", "Research", "Inbox"};

std::string note_text(std::mt19937& rng, int i, int n) {
  auto word = [&] { return std::string(kWords[rng() % std::size(kWords)]); };
  auto link = [&] { return "[[note-" + std::to_string(rng() % n) + "]]"; };
  std::string t = "---\ntype: " + std::string(kTypes[rng() % std::size(kTypes)]) + "\nStatus: Active\n";
  t += "belongs_to: \"" + link() + "\"\nrelated_to:\n  - \"" + link() + "\"\n  - \"" + link() + "\"\n";
  t += "owner: " + link() + "\npriority: " + std::to_string(rng() % 5) + "\ntags: [" + word() + ", " + word() + "]\n";
  t += "aliases: [N" + std::to_string(i) + "]\n---\n# Note " + std::to_string(i) + " about " + word() + "\n\n";
  int paras = 2 + static_cast<int>(rng() % 6);
  for (int p = 0; p < paras; ++p) {
    int words = 30 + static_cast<int>(rng() % 80);
    for (int w = 0; w < words; ++w) t += (w % 17 == 16 ? link() : word()) + (w + 1 < words ? " " : ".\n\n");
    if (p % 2) t += "- " + word() + " item\n- " + word() + " " + link() + "\n\n";
  }
  return t;
}

void generate(const std::string& dir, int n, int commits) {
  std::mt19937 rng(42);
  sfs::remove_all(dir);
  for (auto f : kFolders) sfs::create_directories(dir + "/" + f);
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) {
    std::string p = std::string(kFolders[i % std::size(kFolders)]) + "/note-" + std::to_string(i) + ".md";
    std::ofstream(dir + "/" + p) << note_text(rng, i, n);
    paths.push_back(p);
  }
  for (int i = 0; i < n / 50; ++i) std::ofstream(dir + "/Research/data-" + std::to_string(i) + ".csv") << "a,b\n1,2\n";
  git(dir, {"init", "-q"});
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", "initial"}, "2024-01-01T09:00:00Z");
  for (int c = 1; c < commits; ++c) {
    for (int k = 0; k < 20; ++k) {
      auto& p = paths[rng() % paths.size()];
      std::ofstream(dir + "/" + p, std::ios::app) << "\nEdit " << c << " with [[note-" << rng() % n << "]].\n";
    }
    git(dir, {"add", "-A"});
    char date[32];
    std::snprintf(date, sizeof date, "2024-%02d-%02dT10:00:00Z", 1 + (c / 28) % 12, 1 + c % 28);
    git(dir, {"commit", "-q", "-m", "edit " + std::to_string(c)}, date);
  }
}

// Reads every file the scan would read (same walk), returns the byte count.
std::size_t read_all(const std::string& dir) {
  std::size_t total = 0;
  for (const auto& f : velto::vault::scan_all_files(dir)) {
    std::error_code ec;
    total += velto::fs::read_file(f.path, ec).size();
  }
  return total;
}

template <class F>
double best_of(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    f();
    best = std::min(best, seconds_since(t));
  }
  return best;
}

// The stored cache file read into memory, by the fast reader and by the general JSON path.
void bench_cache_read(const std::string& dir) {
  auto cp = velto::vault::cache::cache_path(dir);
  std::error_code ec;
  const std::string text = cp ? velto::fs::read_file(*cp, ec) : std::string();
  if (!cp || ec || !velto::vault::cache::read_cache_fast(text)) {
    std::fprintf(stderr, "cache file not readable by the fast reader\n");
    return;
  }
  double fast_s = best_of(5, [&] { velto::vault::cache::read_cache_fast(text); });
  double general_s = best_of(3, [&] {
    velto::vault::cache::cache_from_json(velto::json::parse(text, {.reject_duplicate_keys = true}));
  });
  std::printf("cache file read   %8.3f s fast reader, %.3f s general path (%zu bytes, %.1fx faster)\n", fast_s,
              general_s, text.size(), general_s / fast_s);
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  int commits = argc > 2 ? std::atoi(argv[2]) : 200;
  std::string dir = argc > 3 ? argv[3] : (sfs::temp_directory_path() / ("velto-bench-vault-" + std::to_string(n))).string();
  std::string cache = dir + "-cache";
  ::setenv("VELTO_CACHE_DIR", cache.c_str(), 1);
  // The login shell's profile is not what is measured: git is found through sh.
  ::setenv("SHELL", "/bin/sh", 1);
  velto::git::git_launch_config();

  const bool reuse = argc > 4 && std::string(argv[4]) == "--reuse";
  const std::string marker = dir + "/.git/velto-bench-" + std::to_string(n) + "-" + std::to_string(commits);
  auto t = Clock::now();
  if (reuse && sfs::exists(marker)) {
    std::printf("reusing the vault generated in %s\n", dir.c_str());
  } else {
    generate(dir, n, commits);
    std::ofstream(marker) << "generated\n";
    std::printf("generated %d notes, %d commits in %.1f s (%s)\n", n, commits, seconds_since(t), dir.c_str());
  }

  std::size_t bytes = 0;
  read_all(dir);  // warm the page cache for both sides
  double read_s = best_of(3, [&] { bytes = read_all(dir); });
  auto cli = [&](const char* command) {
    velto::process::Spec s;
    s.program = VELTO_CLI;
    s.args = {command, "{\"path\":\"" + dir + "\"}"};
    s.discard_stdout = true;
    auto r = velto::process::run(s);
    if (!r.success()) std::fprintf(stderr, "%s failed: %s\n", command, r.err.c_str());
  };
  // Cold: a new process rescans in full (reload_vault drops the cache first) and stores it.
  double cold_s = best_of(3, [&] { cli("reload_vault"); });
  // Warm: a new process answers list_vault from the cache with nothing changed.
  double warm_s = best_of(5, [&] { cli("list_vault"); });
  // In process: the full scan alone, and the cache read back with nothing changed.
  double scan_s = best_of(3, [&] {
    sfs::remove_all(cache);
    velto::vault::cache::scan_vault_cached(dir);
  });
  double reload_s = best_of(3, [&] { velto::vault::cache::scan_vault_cached(dir); });
  struct rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);

  std::printf("read bytes        %8.3f s  (%zu bytes)\n", read_s, bytes);
  std::printf("cold reload_vault %8.3f s  %6.2fx read (new process)\n", cold_s, cold_s / read_s);
  std::printf("warm list_vault   %8.3f s  %6.2fx read  %5.1f%% of cold (new process)\n", warm_s, warm_s / read_s,
              100.0 * warm_s / cold_s);
  std::printf("full scan         %8.3f s  %6.2fx read (in process, cache written)\n", scan_s, scan_s / read_s);
  std::printf("cache reload      %8.3f s  %6.2fx read  %5.1f%% of the full scan (in process)\n", reload_s,
              reload_s / read_s, 100.0 * reload_s / scan_s);
  std::printf("peak memory    %8.1f MiB\n", ru.ru_maxrss / 1024.0);
  bench_cache_read(dir);
  return 0;
}
