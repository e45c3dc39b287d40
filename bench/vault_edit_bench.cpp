// Editing benchmark: generates a vault of Markdown notes with wikilinks in folders, then
// times the full-text search against `rg -i -F` for the same query over the same files,
// and a rename that rewrites links against `rg -l -F` for the same link text, in the
// same run, and prints the ratios.
//
//   velto_vault_edit_bench [NOTES [DIR]]      (defaults: 10000 notes)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/process.h"
#include "search/search.h"
#include "vault/edit/rename.h"

namespace {
namespace sfs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

const char* kWords[] = {"client", "mission", "draft", "review", "budget", "timeline", "agent", "note", "vault",
                        "design", "report", "meeting", "launch", "research", "contract", "invoice", "feedback"};
const char* kFolders[] = {"Projects", "Projects/Active", "Projects/Archive", "People", "Meetings/2024",
                          "Meetings/2025", "Notes", "Notes/Ideas", "Research", "Inbox"};

std::string note_text(std::mt19937& rng, int i, int n) {
  auto word = [&] { return std::string(kWords[rng() % std::size(kWords)]); };
  auto link = [&] { return "[[note-" + std::to_string(rng() % n) + "]]"; };
  std::string t = "---\ntype: Note\nStatus: Active\nbelongs_to: \"" + link() + "\"\n---\n# Note " + std::to_string(i) +
                  " about " + word() + "\n\n";
  int paras = 2 + static_cast<int>(rng() % 6);
  for (int p = 0; p < paras; ++p) {
    int words = 30 + static_cast<int>(rng() % 80);
    for (int w = 0; w < words; ++w) t += (w % 17 == 16 ? link() : word()) + (w + 1 < words ? " " : ".\n\n");
  }
  return t;
}

void generate(const std::string& dir, int n) {
  std::mt19937 rng(42);
  sfs::remove_all(dir);
  for (auto f : kFolders) sfs::create_directories(dir + "/" + f);
  for (int i = 0; i < n; ++i)
    std::ofstream(dir + "/" + kFolders[i % std::size(kFolders)] + "/note-" + std::to_string(i) + ".md")
        << note_text(rng, i, n);
}

double run_rg(const std::vector<std::string>& args) {
  velto::process::Spec s;
  s.program = "rg";
  s.args = args;
  s.discard_stdout = true;
  auto t = Clock::now();
  velto::process::run(s);
  return seconds_since(t);
}

template <class F>
double best_of(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string dir = argc > 2 ? argv[2] : (sfs::temp_directory_path() / "velto-edit-bench").string();
  generate(dir, n);
  std::printf("generated %d notes in %s\n", n, dir.c_str());

  const std::string query = "Timeline";
  double search = best_of(5, [&] {
    auto t = Clock::now();
    auto r = velto::search::search_vault_with_options({dir, query, "keyword", 20, false});
    (void)r;
    return seconds_since(t);
  });
  double rg_search = best_of(5, [&] { return run_rg({"-i", "-F", "-c", query, dir}); });
  std::printf("search_vault %-10s %.3f s   rg -i -F %.3f s   ratio %.2f\n", query.c_str(), search, rg_search,
              search / rg_search);

  // Rename note-7 and back: each pass reads every note and rewrites those that link it.
  std::string folder = dir + "/" + kFolders[7 % std::size(kFolders)];
  bool forward = true;
  double rename = best_of(6, [&] {
    auto t = Clock::now();
    if (forward)
      velto::vault::rename_note_filename(dir, folder + "/note-7.md", "note-7-renamed");
    else
      velto::vault::rename_note_filename(dir, folder + "/note-7-renamed.md", "note-7");
    forward = !forward;
    return seconds_since(t);
  });
  double rg_rename = best_of(5, [&] { return run_rg({"-l", "-F", "[[note-7]]", dir}); });
  std::printf("rename with links        %.3f s   rg -l -F %.3f s   ratio %.2f\n", rename, rg_rename, rename / rg_rename);
  sfs::remove_all(dir);
  return 0;
}
