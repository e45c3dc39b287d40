// What the git benchmarks share: the generated repository (`commits` commits on "main",
// one a minute from 2023-11-14, each editing one of 500 notes, every third also
// "target.md", every seventh one of 50 images, fed to `git fast-import`), a git run
// through the runner's command, and the median of timed rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/process.h"
#include "git/runner.h"

namespace velto::bench {

inline std::string make_fast_import(int commits) {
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

inline void must(const process::Result& r, const char* what) {
  if (!r.success()) {
    std::fprintf(stderr, "%s failed: %s\n", what, r.err.c_str());
    std::exit(1);
  }
}

inline process::Result raw_git(const std::string& repo, const std::vector<std::string>& args) {
  auto spec = git::git_command();
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.cwd = repo;
  return process::run(spec);
}

// A new repository at `repo` holding the generated history, checked out.
inline void make_repo(const std::string& repo, int commits) {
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
}

template <class F>
double median_ms(F&& f, int rounds) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) {
    auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace velto::bench
