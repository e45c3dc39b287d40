// Benchmark: the vault pulse and a file's history on a generated repository with 10,000
// commits, against the bare git runs they make (the same log arguments, plus the origin
// URL query for the pulse), measured in the same process after a first call.
//
//   build/bench/velto_git_bench [commits] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/process.h"
#include "git/history.h"
#include "git/pulse.h"
#include "git/runner.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velto;

std::string make_fast_import(int commits) {
  std::string s;
  s.reserve(static_cast<std::size_t>(commits) * 220);
  for (int i = 1; i <= commits; ++i) {
    s += "commit refs/heads/main\n";
    s += "author Bench Writer <bench@example.org> " + std::to_string(1700000000 + i * 60) + " +0000\n";
    s += "committer Bench Writer <bench@example.org> " + std::to_string(1700000000 + i * 60) + " +0000\n";
    std::string msg = "Edit " + std::to_string(i) + " | notes";
    s += "data " + std::to_string(msg.size()) + "\n" + msg + "\n";
    auto content = "# Note " + std::to_string(i) + "\n\nline " + std::to_string(i) + "\n";
    s += "M 100644 inline notes/note-" + std::to_string(i % 500) + ".md\ndata " + std::to_string(content.size()) +
         "\n" + content + "\n";
    if (i % 3 == 0) s += "M 100644 inline target.md\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
    if (i % 7 == 0) s += "M 100644 inline img/pic-" + std::to_string(i % 50) + ".png\ndata 3\npng\n";
    s += "\n";
  }
  return s;
}

void must(const process::Result& r, const char* what) {
  if (!r.success()) {
    std::fprintf(stderr, "%s failed: %s\n", what, r.err.c_str());
    std::exit(1);
  }
}

process::Result raw_git(const std::string& repo, const std::vector<std::string>& args) {
  auto spec = git::git_command();
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = repo;
  return process::run(spec);
}

template <class F>
double median_ms(F&& f, int rounds) {
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) {
    auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int commits = argc > 1 ? std::atoi(argv[1]) : 10000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 31;
  auto root = std::filesystem::temp_directory_path() / ("velto-git-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  auto repo = root.string();
  process::Spec init;
  init.program = "git";
  init.args = {"init", "-q", "--initial-branch=main", repo};
  must(process::run(init), "git init");
  process::Spec fi;
  fi.program = "git";
  fi.args = {"fast-import", "--quiet"};
  fi.cwd = repo;
  fi.stdin_data = make_fast_import(commits);
  must(process::run(fi), "git fast-import");
  must(raw_git(repo, {"reset", "-q", "--hard", "main"}), "git reset");
  must(raw_git(repo, {"remote", "add", "origin", "git@github.com:bench/vault.git"}), "git remote add");

  const std::vector<std::string> pulse_args = {
      "log", "-z", "--name-status", "--pretty=format:%x1e%H%x1f%h%x1f%aI%x1f%s", "--diff-filter=ADM",
      "-n", "20", "--skip", "0", "--", "*.md"};
  const std::vector<std::string> history_args = {"log", "-z", "--format=%H%x1f%h%x1f%an%x1f%aI%x1f%s", "-n", "20",
                                                 "--", ":(literal)target.md"};
  // First calls: the one-time login-shell probe of the runner and a warm page cache.
  auto first = git::pulse::get_vault_pulse(repo, 20, 0);
  auto hist = git::history::get_file_history(repo, repo + "/target.md");
  if (first.size() != 20 || hist.size() != 20) {
    std::fprintf(stderr, "unexpected sizes: pulse %zu history %zu\n", first.size(), hist.size());
    return 1;
  }

  double pulse_raw = 0, pulse_ours = 0, hist_raw = 0, hist_ours = 0;
  // Interleaved, so that drift of the machine hits both sides alike.
  for (int pass = 0; pass < 2; ++pass) {
    pulse_raw += median_ms([&] {
      must(raw_git(repo, pulse_args), "log");
      must(raw_git(repo, {"remote", "get-url", "origin"}), "get-url");
    }, rounds);
    pulse_ours += median_ms([&] { (void)git::pulse::get_vault_pulse(repo, 20, 0); }, rounds);
    hist_raw += median_ms([&] { must(raw_git(repo, history_args), "log"); }, rounds);
    hist_ours += median_ms([&] { (void)git::history::get_file_history(repo, repo + "/target.md"); }, rounds);
  }
  std::printf("repository: %d commits, %d rounds x 2 passes (median)\n", commits, rounds);
  std::printf("%-18s %10s %10s %7s\n", "", "git (ms)", "ours (ms)", "ratio");
  std::printf("%-18s %10.2f %10.2f %7.3f\n", "get_vault_pulse", pulse_raw / 2, pulse_ours / 2, pulse_ours / pulse_raw);
  std::printf("%-18s %10.2f %10.2f %7.3f\n", "get_file_history", hist_raw / 2, hist_ours / 2, hist_ours / hist_raw);
  std::filesystem::remove_all(root);
  return 0;
}
