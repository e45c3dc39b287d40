// Relay poll benchmark, on the loopback fake relay: a poll of N service requests into a
// new vault against fetching, parsing the answer and creating the same note files
// directly (same run, alternating rounds), and a repeat poll (every request already
// there) against the first.
//
//   velto_relay_bench [REQUESTS] [ROUNDS]      (default 1000 requests, 5 rounds)
//
// Targets: first poll <= 1.5x the direct work; repeat poll <= 0.3x the first poll.
// Each phase is timed by the clock and by the CPU time of this process (every thread, the
// fake relay's included): on a loaded machine the clock also counts time spent waiting
// for a core, the CPU time does not.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "a2a/relay_client.h"
#include "commands/mission/relay_cmds.h"
#include "core/fs.h"
#include "mission_inbox/ingest.h"
#include "testing/fake_relay.h"
#include "testing/temp_home.h"

namespace {
using Clock = std::chrono::steady_clock;
using velto::json::Json;
namespace mission = velto::commands::mission;
namespace inbox = velto::mission_inbox;

Json request(int i) {
  std::string n = std::to_string(i);
  return Json{{"jsonrpc", "2.0"},
              {"method", "service/request"},
              {"params",
               {{"missionId", "msn_bench" + n},
                {"serviceName", "Audit " + n},
                {"serviceSlug", "audit"},
                {"scopeSummary", "Site audit"},
                {"dueDate", "2027-01-31"},
                {"briefMarkdown", "Please audit the site.\n\n- pages\n- speed"},
                {"paymentIntentId", "pi_" + n},
                {"client", {{"email", "client" + n + "@example.com"}}},
                {"priceEur", 1500}}}};
}

void fill(velto::testing::FakeRelay& relay, int n) {
  for (int i = 0; i < n; ++i) relay.add_message("abcdef0123456789", "m" + std::to_string(i), request(i));
}

double seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// Clock and CPU time of one phase.
struct Timer {
  Clock::time_point wall = Clock::now();
  double cpu = cpu_seconds();
  void stop(std::vector<double>& walls, std::vector<double>& cpus) const {
    walls.push_back(seconds(wall));
    cpus.push_back(cpu_seconds() - cpu);
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  velto::testing::TempHome home;
  velto::testing::FakeRelay relay;
  ::setenv("VELTO_A2A_ADDRESS", "abcdef0123456789", 1);
  ::setenv("VELTO_A2A_TOKEN", "bench-token", 1);
  ::setenv("VELTO_A2A_RELAY_URL", relay.url().c_str(), 1);
  fill(relay, n);

  std::vector<double> direct, first, repeat, direct_cpu, first_cpu, repeat_cpu;
  for (int r = 0; r < rounds; ++r) {
    {
      velto::testing::TempDir vault;
      Timer t;
      auto messages = velto::a2a::poll_inbox();
      std::filesystem::create_directories(vault.path() + "/Inbox");
      for (const auto& m : messages) {
        auto env = mission::parse_envelope(m.payload);
        std::string path = inbox::mission_note_path(vault.path(), env->params);
        velto::fs::create_new(path, inbox::render_mission_note(env->params, "abcdef0123456789", "2026-01-01T00:00:00+00:00"));
      }
      t.stop(direct, direct_cpu);
    }
    velto::testing::TempDir vault;
    Timer t;
    auto s = mission::poll_inbox_command(vault.path(), std::nullopt);
    t.stop(first, first_cpu);
    if (s.ingested != static_cast<std::uint64_t>(n)) {
      std::fprintf(stderr, "first poll ingested %llu of %d\n", static_cast<unsigned long long>(s.ingested), n);
      return 1;
    }
    fill(relay, n);  // the acknowledgement emptied the inbox
    t = Timer{};
    s = mission::poll_inbox_command(vault.path(), std::nullopt);
    t.stop(repeat, repeat_cpu);
    if (s.already_existed != static_cast<std::uint64_t>(n)) {
      std::fprintf(stderr, "repeat poll found %llu of %d\n", static_cast<unsigned long long>(s.already_existed), n);
      return 1;
    }
    fill(relay, n);
  }
  // The relay round trips alone: what any poll costs before it touches the vault.
  std::vector<double> trips, trips_cpu;
  for (int r = 0; r < rounds; ++r) {
    Timer t;
    std::vector<std::string> ids;
    for (auto& m : velto::a2a::poll_inbox()) ids.push_back(m.id);
    velto::a2a::ack_messages(ids);
    t.stop(trips, trips_cpu);
    fill(relay, n);
  }
  double d = median(direct), f = median(first), p = median(repeat), tr = median(trips);
  double dc = median(direct_cpu), fc = median(first_cpu), pc = median(repeat_cpu), tc = median(trips_cpu);
  std::printf("requests %d, rounds %d (medians)            clock                CPU time\n", n, rounds);
  std::printf("direct fetch+parse+create  %8.1f ms            %8.1f ms\n", d * 1e3, dc * 1e3);
  std::printf("first poll                 %8.1f ms  %.2fx   %8.1f ms  %.2fx direct (target <= 1.5)\n", f * 1e3,
              f / d, fc * 1e3, fc / dc);
  std::printf("repeat poll                %8.1f ms  %.2fx   %8.1f ms  %.2fx first  (target <= 0.3)\n", p * 1e3,
              p / f, pc * 1e3, pc / fc);
  std::printf("fetch + ack alone          %8.1f ms  %.2fx   %8.1f ms  %.2fx first\n", tr * 1e3, tr / f, tc * 1e3,
              tc / fc);
  return 0;
}
