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
#include "git_repo_gen.h"

namespace {

using namespace velto;
using bench::median_ms;
using bench::must;
using bench::raw_git;

}  // namespace

int main(int argc, char** argv) {
  int commits = argc > 1 ? std::atoi(argv[1]) : 10000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 31;
  auto root = std::filesystem::temp_directory_path() / ("velto-git-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  auto repo = root.string();
  bench::make_repo(repo, commits);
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
