// Benchmark: a mission's work evidence against the bare tools doing the same work, in the
// same run after a first call.
//  - `mission_work_summary` on a generated 10,000-commit repository linked at its first
//    commit, against the git runs it makes (work-tree test, status, ancestry test, the
//    numstat log) made directly. Target: ratio <= 1.2.
//  - `mission_file_activity` on a generated 10,000-file tree (with hidden, "node_modules"
//    and "build" folders that are pruned), against `find` with the same prunes printing
//    each file's time. Target: ratio <= 1.5.
//
//   build/bench/velto_evidence_bench [commits=10000] [files=10000] [rounds=15]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/json.h"
#include "core/text.h"
#include "git_repo_gen.h"
#include "lib/app_state.h"
#include "lib/dispatcher.h"
#include "mission_work_link/work_link.h"

namespace {

using namespace velto;
namespace stdfs = std::filesystem;

void write_link(const std::string& vault, const std::string& id, const std::string& folder,
                const std::optional<std::string>& start) {
  mission_work_link::WorkLink link{id, folder, "2000-01-01T00:00:00+00:00", start, std::nullopt, std::nullopt, true};
  auto path = mission_work_link::work_link_path(vault, id);
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream(path) << json::dump_pretty(to_json(link));
}

// `files` regular files in folders of 100, plus a tenth as many again under folders the
// walk prunes.
void make_tree(const std::string& root, int files) {
  auto put = [](const std::string& path) {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path) << "x";
  };
  for (int i = 0; i < files; ++i) put(root + "/src/m" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".ts");
  for (int i = 0; i < files / 10; ++i) {
    put(root + "/node_modules/p" + std::to_string(i / 100) + "/i" + std::to_string(i) + ".js");
    put(root + "/src/m0/build/o" + std::to_string(i) + ".o");
    put(root + "/.cache/c" + std::to_string(i));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int commits = argc > 1 ? std::atoi(argv[1]) : 10000;
  int files = argc > 2 ? std::atoi(argv[2]) : 10000;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
  auto root = stdfs::temp_directory_path() / ("velto-evidence-bench-" + std::to_string(::getpid()));
  std::string repo = (root / "repo").string(), tree = (root / "tree").string(), vault = (root / "vault").string();
  stdfs::create_directories(vault);
  bench::make_repo(repo, commits);
  make_tree(tree, files);
  auto first = text::trim(bench::raw_git(repo, {"rev-list", "--max-parents=0", "HEAD"}).out);
  write_link(vault, "msn_bench_git", repo, first);
  write_link(vault, "msn_bench_tree", tree, std::nullopt);

  lib::AppState state;
  lib::Dispatcher dispatcher(state);
  auto call = [&](const char* name, const char* id) {
    auto a = dispatcher.call({name, json::Json{{"vaultPath", vault}, {"missionId", id}}, {}});
    if (!a.ok) {
      std::fprintf(stderr, "%s failed: %s\n", name, a.value.dump().c_str());
      std::exit(1);
    }
    return a.value;
  };
  // First calls: the runner's one-time login-shell probe and a warm page cache; the
  // answers are checked once.
  auto summary = call("mission_work_summary", "msn_bench_git");
  auto activity = call("mission_file_activity", "msn_bench_tree");
  if (summary["commitsCount"] != commits - 1 || summary["commits"].size() != 50 ||
      activity["scannedFiles"] != static_cast<std::uint64_t>(std::min(files, 10000))) {
    std::fprintf(stderr, "unexpected answers: %s %s\n", summary["commitsCount"].dump().c_str(),
                 activity["scannedFiles"].dump().c_str());
    return 1;
  }

  const std::vector<std::string> log_args = {"log", first + "..HEAD", "--numstat", "--format=%x1e%H%x1f%h%x1f%ct%x1f%s"};
  process::Spec find;
  find.program = "find";
  find.args = {tree, "-mindepth", "1", "(", "-name", ".*", "-o", "-type", "d", "(", "-name", "dist", "-o", "-name",
               "build", "-o", "-name", "target", "-o", "-name", "node_modules", ")", ")", "-prune", "-o", "-type", "f",
               "-printf", "%T@ %P\n"};
  double git_raw = 0, git_ours = 0, find_raw = 0, find_ours = 0;
  // Interleaved, so that drift of the machine hits both sides alike.
  for (int pass = 0; pass < 2; ++pass) {
    git_raw += bench::median_ms([&] {
      bench::must(bench::raw_git(repo, {"rev-parse", "--is-inside-work-tree"}), "rev-parse");
      bench::must(bench::raw_git(repo, {"status", "--porcelain"}), "status");
      bench::must(bench::raw_git(repo, {"merge-base", "--is-ancestor", first, "HEAD"}), "merge-base");
      bench::must(bench::raw_git(repo, log_args), "log");
    }, rounds);
    git_ours += bench::median_ms([&] { (void)call("mission_work_summary", "msn_bench_git"); }, rounds);
    find_raw += bench::median_ms([&] { bench::must(process::run(find), "find"); }, rounds);
    find_ours += bench::median_ms([&] { (void)call("mission_file_activity", "msn_bench_tree"); }, rounds);
  }
  std::printf("repository: %d commits; tree: %d files; %d rounds x 2 passes (median)\n", commits, files, rounds);
  std::printf("%-22s %10s %10s %7s %7s\n", "", "tools (ms)", "ours (ms)", "ratio", "target");
  std::printf("%-22s %10.2f %10.2f %7.3f %7s\n", "mission_work_summary", git_raw / 2, git_ours / 2, git_ours / git_raw,
              "1.2");
  std::printf("%-22s %10.2f %10.2f %7.3f %7s\n", "mission_file_activity", find_raw / 2, find_ours / 2,
              find_ours / find_raw, "1.5");
  stdfs::remove_all(root);
  return 0;
}
