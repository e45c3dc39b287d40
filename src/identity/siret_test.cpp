/*
 * Checks the directory lookup at two levels. The first tests call normalising, decoding and
 * matching directly on a fixed JSON answer. The command tests run the CLI as a child process
 * against a loopback HTTP server, pointed there through the environment variable, and compare its
 * output, its error text and the query the server recorded. The server picks its behaviour from
 * the query text, so words such as "down" and "slow" are switches.
 */
#include "identity/siret.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/process.h"
#include "testing/gate.h"

namespace velto::identity::siret {
namespace {

using json::Json;

// Three units for three paths: one with two establishments, a head office and directors; one with
// only a head office; and one with neither. The directors cover a full name, a blank entry that
// must vanish and a company name, and the extra keys must be ignored.
const char* kAnswer = R"json({
  "results": [
    {
      "siren": "123456789",
      "nom_complet": "ACME CONSEIL (ACME)",
      "nom_raison_sociale": "ACME CONSEIL",
      "activite_principale": "70.22Z",
      "libelle_activite_principale": "Conseil pour les affaires",
      "matching_etablissements": [
        {"siret": "12345678900011", "adresse": "1 RUE DE PARIS 75001 PARIS", "activite_principale": "70.22Z"},
        {"siret": "12345678900029", "adresse": "2 AVENUE DE LYON 69001 LYON"}
      ],
      "siege": {"siret": "12345678900011", "adresse": "1 RUE DE PARIS 75001 PARIS"},
      "dirigeants": [
        {"nom": "DURAND", "prenoms": "Jean Marie", "qualite": "Président"},
        {"nom": "  ", "prenoms": null},
        {"denomination": "HOLDING SAS"}
      ],
      "unknown_key": {"nested": [1, 2]}
    },
    {
      "siren": "987654321",
      "nom_complet": "SOLO",
      "libelle_activite_principale": "Label of the unit",
      "matching_etablissements": [],
      "siege": {"siret": "98765432100017", "activite_principale": "62.01Z", "libelle_activite_principale": "Prog"},
      "dirigeants": []
    },
    {"siren": "111111111", "nom_complet": "GHOST"}
  ],
  "total_results": 3
})json";

TEST(Siret, NormalisesQueriesAtRunsOfUnicodeWhiteSpace) {
  EXPECT_EQ(normalise_query("  ACME   conseil\tParis "), "ACME conseil Paris");
  // A no-break space followed by an em space is one run, so it leaves a single plain space.
  EXPECT_EQ(normalise_query("a\u00a0\u2003b"), "a b");
  EXPECT_EQ(normalise_query(" \t\n"), std::nullopt);
  // Spaces between digit groups are kept; normalising does not turn a spaced number into a SIRET
  // query.
  EXPECT_EQ(normalise_query("123 456 789 00011"), "123 456 789 00011");
}

TEST(Siret, FreeTextQueriesTakeTheFirstEstablishmentOrTheHeadOffice) {
  const auto m = parse_all_matches(decode_response(kAnswer), "acme");
  ASSERT_EQ(m.size(), 2u);  // the unit without establishments is never a result
  EXPECT_EQ(json::dump_compact(to_json(m[0])),
            R"({"siret":"12345678900011","siren":"123456789","raisonSociale":"ACME CONSEIL","dirigeantName":"Jean Marie DURAND","dirigeantNames":["Jean Marie DURAND","HOLDING SAS"],"ape":"70.22Z","apeLabel":"Conseil pour les affaires","address":"1 RUE DE PARIS 75001 PARIS"})");
  // Code from the establishment, label from the unit; no directors: both keys left out.
  EXPECT_EQ(json::dump_compact(to_json(m[1])),
            R"({"siret":"98765432100017","siren":"987654321","raisonSociale":"SOLO","ape":"62.01Z","apeLabel":"Label of the unit"})");
}

TEST(Siret, ExactSiretQueriesPickThatEstablishmentOrDropTheUnit) {
  const ApiResponse r = decode_response(kAnswer);
  // Matches the second listed establishment, which shows that the exact search does not just take
  // the front one. The second unit has no such number and is dropped.
  auto m = parse_all_matches(r, "12345678900029");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].siret, "12345678900029");
  EXPECT_EQ(m[0].address, "2 AVENUE DE LYON 69001 LYON");
  m = parse_all_matches(r, "98765432100017");  // found through the head office
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].siren, "987654321");
  // Fourteen digits make this an exact query, so with no match there is no fallback to first
  // establishments.
  EXPECT_TRUE(parse_all_matches(r, "00000000000000").empty());
  // With spaces it is not a SIRET query: first establishments again.
  EXPECT_EQ(parse_all_matches(r, "123 456 789 00029").size(), 2u);
}

TEST(Siret, LenientReadingAndItsLimits) {
  EXPECT_TRUE(decode_response("{}").results.empty());
  const auto empty_name = parse_all_matches(
      decode_response(R"({"results":[{"siren":"1","nom_raison_sociale":"","nom_complet":"X","siege":{"siret":"2"}}]})"), "x");
  ASSERT_EQ(empty_name.size(), 1u);
  // The name is present but empty, so it is kept and "X" is not used.
  EXPECT_EQ(empty_name[0].raison_sociale, "");
  // In turn: null for a list, null for the whole result list, null for a default-empty text, a
  // repeated key, text that is not JSON, and a number where a text is expected.
  for (const char* bad : {R"({"results":[{"siren":"1","dirigeants":null}]})", R"({"results":null})",
                          R"({"results":[{"siren":null}]})", R"({"results":[{"siren":"1","siren":"2"}]})",
                          "not json", R"({"results":[{"siege":{"siret":5}}]})"}) {
    try {
      decode_response(bad);
      ADD_FAILURE() << bad;
    } catch (const SiretLookupError& e) {
      EXPECT_EQ(e.kind, SiretLookupError::Kind::UnexpectedResponse) << bad;
      EXPECT_EQ(std::string(e.what()).rfind("unexpected response: ", 0), 0u) << e.what();
    }
  }
}

// The company directory, on loopback: serves the documented JSON at /search.
class FakeDirectory {
 public:
  FakeDirectory() {
    server.Get("/search", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // Requests are handled on the server's threads, so the record is guarded. The lock ends
        // with this block, before a slow query starts to wait.
        std::lock_guard lock(mu);
        queries.push_back(req.get_param_value("q") + "|" + req.get_param_value("page") + "|" +
                          req.get_param_value("per_page") + "|" + req.get_header_value("User-Agent"));
      }
      const std::string q = req.get_param_value("q");
      if (q == "down") {
        res.status = 503;
        return;
      }
      if (q == "slow") slow.wait(std::chrono::seconds(20));
      res.set_content(q == "nothing" ? R"({"results":[]})" : kAnswer, "application/json");
    });
    // Binding comes before the thread starts, so the port is known to `url()`. The loop below then
    // waits until the server runs, so a test cannot connect, or stop it, too early.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~FakeDirectory() {
    // The order matters: opening the gate frees a handler still waiting, stopping makes the
    // listening call return, and only then can the join finish. The members the thread uses are
    // destroyed after that.
    slow.open();
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex mu;
  velto::testing::Gate slow;  // a "slow" query is answered after 20 s or when the test ends
  std::vector<std::string> queries;
};

process::Result cli(const FakeDirectory& fake, const std::string& command, const Json& args) {
  process::Spec spec{.program = VELTO_CLI, .args = {command, json::dump_compact(args)}};
  // The trailing slash is deliberate input: the request reaches "/search" only if the base address
  // has it cut.
  spec.env_overrides["VELTO_COMPANY_DIRECTORY_URL"] = fake.url() + "/";
  // Longer than the 20 s the server holds a slow query, so a missing client limit would show as a
  // successful answer and not as a killed child.
  return process::run(spec, {.timeout = std::chrono::seconds(30)});
}

TEST(SiretCommands, SearchAndLookupThroughTheCliAgainstTheFakeDirectory) {
  FakeDirectory fake;
  auto r = cli(fake, "search_companies_command", {{"query", "  ACME   conseil\tParis "}});
  ASSERT_TRUE(r.success()) << r.err;
  const Json found = json::parse(r.out);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["dirigeantName"], "Jean Marie DURAND");
  // The entry reads query, page, page size and User-Agent: the search command sends the normalised
  // text and asks for ten results.
  EXPECT_EQ(fake.queries.back(), "ACME conseil Paris|1|10|Velto-app/0 (linux-native)");

  r = cli(fake, "lookup_siret_command", {{"siret", "12345678900029"}});
  ASSERT_TRUE(r.success()) << r.err;
  EXPECT_EQ(json::parse(r.out)["siret"], "12345678900029");
  // Nineteen characters cover the 14 digits and "|1|1|", leaving the User-Agent out; the lookup
  // asks for one result.
  EXPECT_EQ(fake.queries.back().substr(0, 19), "12345678900029|1|1|");

  r = cli(fake, "lookup_siret_command", {{"siret", "00000000000000"}});
  // A lookup without a match succeeds with JSON null, while a search without matches gives an
  // empty array.
  EXPECT_EQ(json::parse(r.out), nullptr);
  r = cli(fake, "search_companies_command", {{"query", "nothing"}});
  EXPECT_EQ(json::parse(r.out), Json::array());

  const std::size_t before = fake.queries.size();
  r = cli(fake, "search_companies_command", {{"query", " \t "}});
  EXPECT_FALSE(r.success());
  EXPECT_EQ(r.err, "the search query cannot be empty\n");
  EXPECT_EQ(fake.queries.size(), before);  // nothing was sent

  r = cli(fake, "lookup_siret_command", {{"siret", "down"}});
  EXPECT_EQ(r.err, "network error: HTTP 503 Service Unavailable\n");
}

TEST(SiretCommands, ASlowDirectoryHitsTheEightSecondLimit) {
  FakeDirectory fake;
  // The steady clock keeps the measured time independent of changes to the system time.
  const auto started = std::chrono::steady_clock::now();
  auto r = cli(fake, "search_companies_command", {{"query", "slow"}});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(r.success());
  EXPECT_EQ(r.err.rfind("network error: ", 0), 0u) << r.err;
  // The limit is not too short: load only ever makes the call take longer. One too long
  // (past the directory's 20 s) would let the answer through, and the call succeed.
  EXPECT_GE(took, std::chrono::seconds(7));
}

}  // namespace
}  // namespace velto::identity::siret
