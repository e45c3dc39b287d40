// Listing writer benchmark: the JSON a listing answer costs, for generated entries shaped
// like a real vault's. The DOM path (an array of `to_json` values, dumped compact for the
// page and pretty for the CLI) against the direct path (`append_json` into one text, then
// `pretty_from_compact`). Both must give the same bytes; the run says so.
//
//   velto_listing_writer_bench [ENTRIES]      (default 10000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/json.h"
#include "vault/model/entry.h"

namespace {
using Clock = std::chrono::steady_clock;
using velto::json::Json;
using velto::vault::VaultEntry;

// Keeps the fastest of `runs` calls, since other load on the machine can only add time. Whatever
// `f` writes through its captures stays as the last call left it, which the comparison in main
// relies on.
template <class F>
double best_ms(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  return best;
}

// Every field is derived from the index, so repeated runs measure the same data. With `n` 0 the
// loop body, and with it the `% n` below, is not reached.
std::vector<VaultEntry> generate(int n) {
  std::vector<VaultEntry> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    VaultEntry e;
    std::string name = "Note " + std::to_string(i) + " about caf\xC3\xA9 planning";
    e.path = "/home/user/Documents/Vault/projects/area-" + std::to_string(i % 40) + "/" + name + ".md";
    e.filename = name + ".md";
    e.title = name;
    e.is_a = i % 3 ? "Project" : "Note";
    if (i % 4 == 0) e.aliases = {"N" + std::to_string(i)};
    e.belongs_to = {"[[Area " + std::to_string(i % 40) + "]]"};
    // The modulo wraps the links at the end of the list: with 10000 entries, entry 9999 links to
    // notes 0 and 6.
    e.related_to = {"[[Note " + std::to_string((i + 1) % n) + "]]", "[[Note " + std::to_string((i + 7) % n) + "]]"};
    e.status = "Active";
    e.modified_at = 1760000000 + i;
    e.created_at = 1750000000 + i;
    e.file_size = 1800 + i % 900;
    // The quotes and the backslash have to be escaped in JSON, and the dash is a multi-byte
    // character, so both writers go through more than plain ASCII.
    e.snippet = "This note keeps the \"plan\" for the quarter \xE2\x80\x94 goals, owners\\leads and the next "
                "steps; see the linked notes for details and the weekly review. Item " +
                std::to_string(i);
    e.relationships = {{"Belongs to", e.belongs_to}, {"Related to", e.related_to}};
    e.word_count = 300 + i % 500;
    e.outgoing_links = {"Area " + std::to_string(i % 40), "Note " + std::to_string((i + 1) % n), "Weekly review"};
    // The outer pairs become an object, while {"plan", "q3"} stays an array because its items are
    // not pairs themselves.
    e.properties = Json{{"priority", i % 5}, {"owner", "Sam"}, {"tags", {"plan", "q3"}}};
    e.has_h1 = i % 2 == 0;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const auto entries = generate(n);
  const int runs = 5;

  std::string dom_compact, dom_pretty, text, pretty;
  double dom_build = best_ms(runs, [&] {
    // An explicit array, so that no entries would still dump as [] and not as null. Its
    // destruction falls inside the timed call too.
    Json a = Json::array();
    for (const auto& e : entries) a.push_back(velto::vault::to_json(e));
  });
  double dom_page = best_ms(runs, [&] {
    Json a = Json::array();
    for (const auto& e : entries) a.push_back(velto::vault::to_json(e));
    // Non-ASCII text is written as it is, and invalid UTF-8 is replaced where the default handler
    // would throw.
    dom_compact = a.dump(-1, ' ', false, Json::error_handler_t::replace);
  });
  double dom_cli = best_ms(runs, [&] {
    Json a = Json::array();
    for (const auto& e : entries) a.push_back(velto::vault::to_json(e));
    dom_pretty = velto::json::dump_pretty(a);
  });
  double direct_page = best_ms(runs, [&] {
    // Without the clear each run would append to the last one's answer.
    text.clear();
    text += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i) text += ',';
      velto::vault::append_json(text, entries[i]);
    }
    text += ']';
  });
  // Reads the `text` left by the direct run above, so it has to come after it.
  double direct_pretty = best_ms(runs, [&] { pretty = velto::json::pretty_from_compact(text); });

  const bool same = dom_compact == text && dom_pretty == pretty;
  std::printf("%d entries, %zu bytes compact, %zu bytes pretty, outputs %s\n", n, text.size(), pretty.size(),
              same ? "identical" : "DIFFER");
  std::printf("DOM build alone           %8.1f ms\n", dom_build);
  std::printf("page answer  DOM          %8.1f ms   direct %8.1f ms   %5.1fx\n", dom_page, direct_page,
              dom_page / direct_page);
  // The direct CLI answer needs the compact text first, so its cost is the sum of both steps, each
  // at its own best.
  std::printf("CLI answer   DOM pretty   %8.1f ms   direct %8.1f ms   %5.1fx\n", dom_cli, direct_page + direct_pretty,
              dom_cli / (direct_page + direct_pretty));
  return same ? 0 : 1;
}
