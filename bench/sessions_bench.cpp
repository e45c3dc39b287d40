// The agent session scanner against `rg -l` on a generated HOME: N session logs
// (Claude Code and Codex) totalling SIZE bytes, a tenth of them for the work folder.
//   velto_sessions_bench [logs=2000] [total-bytes=1000000000] [folder]
// Prints both times and their ratio. The generated HOME is kept in [folder] (default
// a fresh temporary folder, removed at the end) so that later runs can reuse it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "core/json.h"
#include "core/process.h"
#include "mission_ai_sessions/ai_sessions.h"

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
  std::size_t per_log = total / static_cast<std::size_t>(logs);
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
    std::ofstream(home + "/.done") << "ok";
  }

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
