// Mission cycle benchmark, each figure a ratio against plain reading in the same run (warm
// page cache, the two timed in turn, the best of each kept):
// - the mission note lookup in the vault of velto_vault_bench (run that first), with the
//   mission note last in walk order, against reading every .md file of the same walk once;
// - the same in a generated vault of notes with 100 KB bodies (the lookup reads each note
//   only to the end of its frontmatter);
// - both lookups again through the certification's own walk (every certification runs it);
// - the fallback semantic report of a 10,000-line snapshot pair with 1,000 sections,
//   against reading and hashing both snapshots: made for the first time, and made again
//   over the saved report of other snapshots.
//
//   velto_mission_cycle_bench [VAULT [BIG_NOTES]]
//   (defaults: $TMPDIR/velto-bench-vault-10000, 10000 notes of 100 KB)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/crypto.h"
#include "core/fs.h"
#include "core/walk.h"
#include "mission_certify/certify.h"
#include "mission_cycle/mission_note.h"
#include "mission_cycle/semantic_report.h"
#include "mission_cycle/store.h"

namespace {
namespace sfs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace mc = velto::mission_cycle;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

template <class F>
double timed(F&& f) {
  auto t = Clock::now();
  f();
  return seconds_since(t);
}

// The best time of each over `rounds` rounds that run the reference and the measured
// operation in turn, so that a change in the machine's load falls on both alike.
// `prepare` runs untimed before each measured run.
template <class R, class M, class P>
std::pair<double, double> best_of_alternating(int rounds, R&& reference, M&& measured, P&& prepare) {
  double ref = 1e30, m = 1e30;
  for (int i = 0; i < rounds; ++i) {
    ref = std::min(ref, timed(reference));
    prepare();
    m = std::min(m, timed(measured));
  }
  return {ref, m};
}

// The .md files as the lookup's walk lists them.
std::vector<std::string> markdown_files(const std::string& dir) {
  std::vector<std::string> out;
  velto::fs::WalkOptions options;
  options.skip_folders = {".velto"};
  velto::fs::walk(dir, options, [&](const velto::fs::WalkEntry& e) {
    if (e.kind == velto::fs::WalkKind::File && e.name.size() > 3 && e.name.ends_with(".md")) out.push_back(e.path);
    return velto::fs::WalkStep::Continue;
  });
  return out;
}

// Times the lookup of a mission id planted in the note the walk lists last (put back after).
using Lookup = std::function<std::string(const std::string& dir)>;

std::string cycle_lookup(const std::string& dir) { return mc::find_mission_note(dir, "msn_bench"); }
// The certification's own walk over every note, which runs on each certification.
std::string certify_lookup(const std::string& dir) {
  return velto::mission_certify::find_certified_note(dir, "msn_bench").value_or("");
}

void bench_lookup(const char* label, const std::string& dir, const Lookup& lookup = cycle_lookup) {
  auto files = markdown_files(dir);
  if (files.empty()) {
    std::fprintf(stderr, "no notes in %s\n", dir.c_str());
    return;
  }
  std::error_code ec;
  const std::string last = files.back(), original = velto::fs::read_file(last, ec);
  std::string planted = original;
  std::size_t nl = planted.find('\n');  // every generated note opens with "---"
  planted.insert(nl == std::string::npos ? planted.size() : nl + 1, "mission_id: \"msn_bench\"\n");
  velto::fs::atomic_write(last, planted);

  std::size_t bytes = 0;
  auto read_all = [&] {
    bytes = 0;
    for (const auto& f : markdown_files(dir)) bytes += velto::fs::read_file(f, ec).size();
  };
  read_all();  // warm
  std::string found;
  auto [read_s, find_s] =
      best_of_alternating(7, read_all, [&] { found = lookup(dir); }, [] {});
  velto::fs::atomic_write(last, original);
  std::printf("%-26s %8.3f s  %6.2fx reading every note (%zu notes, %zu bytes, %.3f s)%s\n", label, find_s,
              find_s / read_s, files.size(), bytes, read_s, found == last ? "" : "  WRONG NOTE");
}

void generate_big(const std::string& dir, int n) {
  sfs::remove_all(dir);
  const char* folders[] = {"Projects", "Clients/A", "Clients/B", "Notes", "Inbox"};
  for (auto f : folders) sfs::create_directories(dir + "/" + f);
  std::string body;
  while (body.size() < 100 * 1024) body += "A paragraph of mission notes, deliverables and review comments. ";
  for (int i = 0; i < n; ++i) {
    std::ofstream(dir + "/" + folders[i % std::size(folders)] + "/note-" + std::to_string(i) + ".md")
        << "---\ntype: Note\nstatus: active\ntitle: Note " << i << "\n---\n# Note " << i << "\n\n" << body << "\n";
  }
}

void bench_report() {
  std::string vault = (sfs::temp_directory_path() / "velto-bench-mission-report").string();
  sfs::remove_all(vault);
  sfs::create_directories(vault);
  std::string sent, received;
  for (int s = 0; s < 1000; ++s) {
    std::string heading = "## Section " + std::to_string(s) + "\n";
    sent += heading;
    if (s % 10 != 3) received += heading;  // a tenth removed
    for (int l = 0; l < 9; ++l) {
      std::string line = "Line " + std::to_string(l) + " of section " + std::to_string(s) + " with some words.\n";
      sent += line;
      if (s % 10 != 3) received += (s % 10 == 5 && l == 4) ? "Changed by the client.\n" : line;
    }
    if (s % 10 == 7) received += "## Added " + std::to_string(s) + "\nNew text.\n";
  }
  mc::write_snapshot(vault, "msn_bench", 1, "sent.md", sent);
  mc::write_snapshot(vault, "msn_bench", 1, "received.md", received);
  auto [sent_path, received_path] = mc::snapshot_pair_paths(vault, "msn_bench", 1);
  auto read_hash = [&] {
    std::error_code ec;
    velto::crypto::sha256_hex(velto::fs::read_file(sent_path, ec));
    velto::crypto::sha256_hex(velto::fs::read_file(received_path, ec));
  };
  read_hash();
  std::string saved = mc::version_dir(vault, "msn_bench", 1) + "/semantic-report.json";
  std::string saved_md = mc::semantic_report_markdown_path(vault, "msn_bench", 1);
  std::size_t changes = 0;
  auto report = [&] { changes = mc::mission_semantic_report_internal(vault, "msn_bench", 1, {}).changes.size(); };
  // The first report of a version: neither file is there yet.
  auto [ref_s, first_s] = best_of_alternating(15, read_hash, report, [&] {
    sfs::remove(saved);
    sfs::remove(saved_md);
  });
  std::printf("%-26s %8.4f s  %6.2fx reading and hashing both snapshots (%zu changes, %.4f s)\n",
              "semantic report (first)", first_s, first_s / ref_s, changes, ref_s);
  // A report made again after the client's text changed: the saved report, of other
  // snapshots, is passed over and both files are replaced (which on ext4 also starts
  // the write-out of the new files' data). Two received texts of one size take turns.
  std::string other = received;
  other[other.rfind("Changed by the client.") + 21] = '!';
  bool flip = false;
  auto [ref2_s, again_s] = best_of_alternating(15, read_hash, report, [&] {
    mc::write_snapshot(vault, "msn_bench", 1, "received.md", (flip = !flip) ? other : received);
  });
  std::printf("%-26s %8.4f s  %6.2fx reading and hashing both snapshots (%zu changes, %.4f s)\n",
              "semantic report (again)", again_s, again_s / ref2_s, changes, ref2_s);
  sfs::remove_all(vault);
}

}  // namespace

int main(int argc, char** argv) {
  std::string vault = argc > 1 ? argv[1] : (sfs::temp_directory_path() / "velto-bench-vault-10000").string();
  int big_notes = argc > 2 ? std::atoi(argv[2]) : 10000;
  if (sfs::exists(vault)) {
    bench_lookup("find_mission_note", vault);
    bench_lookup("find_certified_note", vault, certify_lookup);
  } else std::fprintf(stderr, "%s missing: run velto_vault_bench first for the lookup in its vault\n", vault.c_str());

  std::string big = (sfs::temp_directory_path() / "velto-bench-mission-big").string();
  auto t = Clock::now();
  generate_big(big, big_notes);
  std::printf("generated %d notes of 100 KB in %.1f s\n", big_notes, seconds_since(t));
  bench_lookup("find_mission_note (100 KB)", big);
  bench_lookup("find_certified_note (100 KB)", big, certify_lookup);
  sfs::remove_all(big);

  bench_report();
  return 0;
}
