// The agent session scanner against `rg -l` on a generated HOME: N session logs
// (Claude Code and Codex) totalling SIZE bytes, a tenth of them for the work folder.
//   velto_sessions_bench [logs=2000] [total-bytes=1000000000] [folder]
// Prints both times and their ratio. The generated HOME is kept in [folder] (default
// a fresh temporary folder, removed at the end) so that later runs can reuse it.
// Then the skill-extraction sampler (discovery and the 300,000-byte sample) against
// `rg -c -F` of an absent text over the logs the sampler read; the newest logs are a few
// large ones (a quarter of SIZE), half of them invalid UTF-8 at their very end, so that
// both must read them whole. Prints the ratio and the peak memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/json.h"
#include "core/process.h"
#include "mission_ai_sessions/ai_sessions.h"
#include "skill_extraction/sessions.h"

namespace stdfs = std::filesystem;
using velto::json::Json;

namespace {

void write_log(const std::string& path, bool codex, const std::string& cwd, std::size_t bytes, int n) {
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string filler(900, 'w');
  for (std::size_t i = 0; i < filler.size(); i += 10) filler[i] = ' ';
  std::size_t written = 0;
  for (int line = 0; written < bytes; ++line) {
    Json v;
    auto ts = fmt::format("2025-03-{:02}T{:02}:{:02}:{:02}Z", 1 + n % 28, line / 3600 % 24, line / 60 % 60, line % 60);
    if (codex && line == 0) {
      v = {{"type", "session_meta"}, {"timestamp", ts}, {"payload", {{"cwd", cwd}, {"id", fmt::format("cx-{}", n)}}}};
    } else if (codex) {
      v = {{"type", "response_item"},
           {"timestamp", ts},
           {"payload", {{"role", line % 2 ? "user" : "assistant"}, {"content", filler + " src/lib/file.rs"}}}};
    } else {
      v = {{"cwd", cwd},
           {"type", line % 2 ? "user" : "assistant"},
           {"timestamp", ts},
           {"message", {{"role", line % 2 ? "user" : "assistant"},
                        {"content", Json::array({{{"type", "tool_use"}, {"input", {{"file_path", "docs/notes.md"}}}},
                                                 {{"type", "text"}, {"text", filler}}})}}}};
    }
    auto text = v.dump() + "\n";
    out << text;
    written += text.size();
  }
}

// Large logs dated after every other one: `count` logs of `bytes` each, every second one
// ending in a byte that is not UTF-8.
void write_newest_logs(const std::string& home, int count, std::size_t bytes) {
  std::string line = std::string(1023, 'n') + "\n";
  for (int i = 0; i < count; ++i) {
    auto path = fmt::format("{}/.claude/projects/-work-big/big-{}.jsonl", home, i);
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    for (std::size_t w = 0; w + line.size() <= bytes; w += line.size()) out << line;
    if (i % 2 == 1) out << "\xff";
    out.close();
    timespec times[2] = {{2000000000 + i, 0}, {2000000000 + i, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

long peak_rss_kib() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int logs = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::size_t total = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000000ull;
  bool temporary = argc <= 3;
  std::string home = temporary ? (stdfs::temp_directory_path() / "velto-sessions-bench").string() : argv[3];
  const std::string work = "/work/clients/acme-site";
  const int big_logs = 4;
  std::size_t per_log = total * 3 / 4 / static_cast<std::size_t>(logs);
  if (!stdfs::exists(home + "/.done")) {
    stdfs::remove_all(home);
    for (int i = 0; i < logs; ++i) {
      bool mine = i % 10 == 0;
      bool codex = i % 2 == 1;
      auto cwd = mine ? work : fmt::format("/work/clients/other-{}", i);
      if (codex)
        write_log(fmt::format("{}/.codex/sessions/2025/03/{:02}/rollout-{}.jsonl", home, 1 + i % 28, i), true, cwd,
                  per_log, i);
      else
        write_log(fmt::format("{}/.claude/projects/{}/s-{}.jsonl", home,
                              velto::mission_ai_sessions::encoded_project_name(mine ? work : cwd), i),
                  false, cwd, per_log, i);
    }
    write_newest_logs(home, big_logs, total / 4 / big_logs);
    std::ofstream(home + "/.done") << "ok";
  }

  // The sampler first, so that the peak memory is its own (the scanner below reads more).
  ::setenv("HOME", home.c_str(), 1);
  namespace se = velto::skill_extraction;
  std::vector<std::string> read;
  auto sample_once = [&] {
    read.clear();
    auto files = se::join_newest_first(se::scan_claude_projects(), se::scan_codex_sessions());
    return se::aggregate_sessions_sample(files, se::kSampleBudget, &read).size();
  };
  sample_once();  // warms the cache for both
  std::vector<std::string> rg_args = {"--hidden", "--no-ignore", "-c", "-F", "text-absent-from-every-log-7c1e"};
  rg_args.insert(rg_args.end(), read.begin(), read.end());
  double best_sample = 1e9, best_rg = 1e9;
  std::size_t sample_bytes = 0;
  for (int round = 0; round < 3; ++round) {
    auto s0 = std::chrono::steady_clock::now();
    sample_bytes = sample_once();
    best_sample = std::min(best_sample, seconds_since(s0));
    s0 = std::chrono::steady_clock::now();
    velto::process::run({.program = "rg", .args = rg_args, .discard_stdout = true});
    best_rg = std::min(best_rg, seconds_since(s0));
  }
  std::uint64_t read_bytes = 0;
  for (const auto& f : read) {
    struct stat st{};
    if (::stat(f.c_str(), &st) == 0) read_bytes += static_cast<std::uint64_t>(st.st_size);
  }
  std::printf("sampler: %zu logs read (%.1f MB), sample %zu bytes, peak memory %ld KiB\n", read.size(),
              static_cast<double>(read_bytes) / 1e6, sample_bytes, peak_rss_kib());
  std::printf("sampler %.3f s, rg -c %.3f s, ratio %.2f\n", best_sample, best_rg, best_sample / best_rg);

  auto t0 = std::chrono::steady_clock::now();
  auto summary = velto::mission_ai_sessions::ai_sessions_for_path(home, work, "");
  double scan = seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  auto rg = velto::process::run({.program = "rg", .args = {"-l", "--hidden", "--no-ignore", "--fixed-strings", work, home}, .discard_stdout = true});
  double grep = seconds_since(t0);

  std::printf("logs=%d total=%zu sessions=%llu\n", logs, total,
              static_cast<unsigned long long>(summary.sessions_count));
  std::printf("scanner %.3f s, rg -l %.3f s (exit %d), ratio %.2f\n", scan, grep, rg.exit_code, scan / grep);
  if (temporary) stdfs::remove_all(home);
  return 0;
}
