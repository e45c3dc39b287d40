/*
 * Drives the ingest of service requests end to end against temporary vaults, and checks the text
 * helpers beneath it. A request starts as JSON, goes through the real record reader into an
 * envelope, and is then ingested; the tests look at the outcome, the error text and the files left
 * on disk. The tests build on one valid request and change a few fields of it, so the expected
 * note names share one stem. The cases go from decoding and limits, through the exact note text,
 * to replays, concurrent polls and symbolic links.
 */
#include "mission_inbox/ingest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "testing/temp_home.h"

namespace velto::mission_inbox {
namespace {

using json::Json;
using testing::TempDir;

// The values are chosen to need cleaning: the slash in the service name and the plus in the email
// cannot stay in the note's file name, which becomes "Mission - Audit - SEO - jean.duponttag.md".
// Changing either one changes the paths expected further down.
Json request_json() {
  return Json{{"missionId", "msn_abc123"},
              {"serviceName", "Audit / SEO"},
              {"serviceSlug", "audit-seo"},
              {"briefMarkdown", "Please audit."},
              {"client", {{"email", "jean.dupont+tag@example.com"}}},
              {"priceEur", 1500}};
}

// Decodes with the real reader, so a request of the wrong shape throws json::DecodeError here,
// before any ingest code runs.
ServiceRequestEnvelope envelope(const Json& params, std::string method = "service/request") {
  return {std::move(method), read_service_request_params(params)};
}

// Gives the refusal text, or an empty string when nothing was thrown. An ignored request also
// gives an empty string, so tests of ignored requests compare the outcome's kind instead.
std::string error_of(const std::string& vault, const Json& params, const std::string& expert = "abc",
                     const std::string& paid_at = "2026-01-02T03:04:05+00:00") {
  try {
    ingest_mission_envelope(vault, envelope(params), expert, paid_at);
  } catch (const IngestError& e) {
    return e.what();
  }
  return "";
}

TEST(ServiceRequestRecord, SpellingsNullsAndArrays) {
  Json j = request_json();
  // The snake-case spelling must land in the same field as dueDate. In the attachment below, a
  // null mime_type reads as absent, whereas a null requestSummary is refused in the table that
  // follows.
  j["due_date"] = "2026-02-01";
  j["attachments"] = Json::array({{{"name", "a.pdf"}, {"mime_type", nullptr}, {"size_bytes", 3}}});
  auto p = read_service_request_params(j);
  EXPECT_EQ(p.dueDate, "2026-02-01");
  EXPECT_FALSE(p.attachments[0].mime_type);
  EXPECT_EQ(p.attachments[0].size_bytes, 3u);

  // Each entry breaks one rule of the reader. The last is a positional request with 16 values for
  // a record of 15 fields.
  const std::pair<const char*, Json> refused[] = {
      {"both spellings", [] { Json x = request_json(); x["dueDate"] = "a"; x["due_date"] = "b"; return x; }()},
      {"null optional text", [] { Json x = request_json(); x["requestSummary"] = nullptr; return x; }()},
      {"no brief", [] { Json x = request_json(); x.erase("briefMarkdown"); return x; }()},
      {"snake-case mission id only", [] { Json x = request_json(); x["mission_id"] = x["missionId"]; x.erase("missionId"); return x; }()},
      {"negative size", [] { Json x = request_json(); x["attachments"] = Json::array({{{"name", "a"}, {"size_bytes", -1}}}); return x; }()},
      {"too many values", Json::array({"msn_abc", "S", "s", "", "", "", "", "", "", "", "b", "", Json::array(), {{"email", "e"}}, 1, 2})},
  };
  for (const auto& [name, value] : refused) EXPECT_THROW(read_service_request_params(value), json::DecodeError) << name;
  // The same array without its sixteenth value is accepted, which shows that the length alone
  // caused the refusal. The client is the fourteenth value and the price the fifteenth.
  auto arr = read_service_request_params(
      Json::array({"msn_abc", "S", "s", "", "", "", "", "", "", "", "b", "", Json::array(), {{"email", "e"}}, 1}));
  EXPECT_EQ(arr.client.email, "e");
}

TEST(Ingest, InputBoundaries) {
  TempDir vault;
  // Replaces one top-level field and leaves the rest valid, so a refusal can only come from that
  // field.
  auto with = [](const char* key, Json v) {
    Json j = request_json();
    j[key] = std::move(v);
    return j;
  };
  // The email sits inside the client object, out of reach of the helper above. The address is a
  // plain run of letters without an at sign, so these cases test length alone.
  auto email = [](std::size_t n) { Json j = request_json(); j["client"]["email"] = std::string(n, 'a'); return j; };
  struct Case {
    Json params;
    std::string expert, paid_at, want;  // want: "" = accepted
  };
  const std::string paid = "2026-01-02T03:04:05+00:00";
  // Most limits come as a pair, the last accepted value and the first refused one, such as 320 and
  // 321 bytes of email. U+0085 is a control character and is refused like the tab, while the
  // no-break space U+00A0 passes. A blank payment id counts as none, but " pi_abc" is refused
  // rather than trimmed. The longest payment id here has 3 + 126 = 129 characters. Literals such
  // as "\x85" "b" are split because a hex escape would otherwise swallow the b.
  const Case cases[] = {
      {email(320), "x", paid, ""},
      {email(321), "x", paid, "invalid client email in service/request payload"},
      {with("serviceSlug", std::string(120, 's')), "x", paid, ""},
      {with("serviceSlug", std::string(121, 's')), "x", paid, "invalid service slug in service/request payload"},
      {with("serviceName", std::string(200, 'n')), "x", paid, ""},
      {with("serviceName", std::string(201, 'n')), "x", paid, "invalid service name in service/request payload"},
      {with("serviceName", "a\tb"), "x", paid, "invalid service name in service/request payload"},
      {with("serviceName", "a\xC2\x85" "b"), "x", paid, "invalid service name in service/request payload"},
      {with("serviceName", "a\xC2\xA0" "b"), "x", paid, ""},
      {with("paymentIntentId", "pi_AbC-09_z"), "x", paid, ""},
      {with("paymentIntentId", "pi_"), "x", paid, ""},
      {with("paymentIntentId", "  "), "x", paid, ""},
      {with("paymentIntentId", "pi"), "x", paid, "invalid payment_intent_id in service/request payload"},
      {with("paymentIntentId", " pi_abc"), "x", paid, "invalid payment_intent_id in service/request payload"},
      {with("paymentIntentId", "pi_abc!"), "x", paid, "invalid payment_intent_id in service/request payload"},
      {with("paymentIntentId", "pi_" + std::string(126, 'a')), "x", paid, "invalid payment_intent_id in service/request payload"},
      {request_json(), std::string(128, 'e'), paid, ""},
      {request_json(), std::string(129, 'e'), paid, "invalid expert address in service/request payload"},
      {request_json(), "", std::string(80, 'p'), ""},
      {request_json(), "", std::string(81, 'p'), "invalid paid_at in service/request payload"},
      {with("priceEur", 1000000), "x", paid, ""},
      {with("priceEur", 1000000.01), "x", paid, "invalid price_eur in service/request payload"},
      {with("priceEur", -0.01), "x", paid, "invalid price_eur in service/request payload"},
      {with("priceEur", -0.0), "x", paid, ""},
  };
  for (const auto& c : cases) {
    // A fresh vault for each case, so that the emptiness check below sees only what this case
    // wrote.
    TempDir v;
    EXPECT_EQ(error_of(v.path(), c.params, c.expert, c.paid_at), c.want) << c.params.dump();
    if (!c.want.empty()) {
      // Validation has to finish before the first write: even the type note or an empty Inbox
      // folder would fail this.
      EXPECT_TRUE(std::filesystem::is_empty(v.path())) << "nothing written before a refusal";
    }
  }
  // A malformed mission id is ignored, not thrown as an error. The three ids have too few
  // characters after the prefix (two), a character outside the allowed set, and too many
  // characters (65).
  for (const std::string& id : std::vector<std::string>{"msn_ab", "msn_a.c", "msn_" + std::string(65, 'a')}) {
    Json j = request_json();
    j["missionId"] = id;
    EXPECT_EQ(ingest_mission_envelope(vault.path(), envelope(j), "x", paid).kind, IngestOutcome::Kind::Ignored) << id;
  }
  // Another method is ignored even though its parameters are valid, and the outcome's text gives
  // the reason.
  EXPECT_EQ(ingest_mission_envelope(vault.path(), envelope(request_json(), "service/inquiry"), "x", paid).text,
            "not a mission service/request");
}

TEST(Ingest, GoldenNoteAndTypeNote) {
  TempDir vault;
  // Fields are set so that each formatting rule shows in the note. The blank deliverableExpected
  // falls back to desiredOutcome, the summary is trimmed and placed before the brief, and the
  // second attachment has no type to print in brackets.
  Json j = request_json();
  j["requestSummary"] = "  Short summary ";
  j["pricing_tier"] = "Gold \"plus\"\nline";
  j["desiredOutcome"] = "A report";
  j["deliverableExpected"] = "  ";
  j["paymentIntentId"] = "pi_123";
  j["priceEur"] = 1500.5;
  j["briefMarkdown"] = "Brief\n  ## Trace de supervision\nend";
  j["attachments"] = Json::array({{{"name", "a.pdf"}, {"mime_type", "application/pdf"}}, {{"name", "b"}}});
  auto out = ingest_mission_envelope(vault.path(), envelope(j), "ABC", "2026-01-02T03:04:05.120+00:00");
  ASSERT_EQ(out.kind, IngestOutcome::Kind::Ingested);
  // The slash became a dash and the plus was dropped, but only in the file name; the note itself
  // keeps the service name and the email as they were sent.
  EXPECT_EQ(out.text, vault.path() + "/Inbox/Mission - Audit - SEO - jean.duponttag.md");
  // Compared byte for byte, so the order of keys, the blank lines and the final newline are all
  // part of the format. The pricing tier appears twice: escaped on one line in the frontmatter,
  // and with its real line break in the body. The heading inside the brief gets a backslash, which
  // leaves one real "## Trace de supervision" section in the note.
  EXPECT_EQ(testing::read_file(out.text),
            "---\n"
            "type: Mission\n"
            "mission_status: paid\n"
            "service_title: \"Audit / SEO\"\n"
            "pricing_tier: \"Gold \\\"plus\\\"\\nline\"\n"
            "deliverable_expected: \"A report\"\n"
            "price_eur: 1500.5\n"
            "payment_status: paid\n"
            "client_email: \"jean.dupont+tag@example.com\"\n"
            "paid_at: \"2026-01-02T03:04:05.120+00:00\"\n"
            "mission_id: \"msn_abc123\"\n"
            "payment_intent_id: \"pi_123\"\n"
            "expert_address: \"ABC\"\n"
            "service_slug: \"audit-seo\"\n"
            "currency: eur\n"
            "organized: false\n"
            "---\n"
            "\n"
            "# Mission - Audit / SEO\n"
            "\n"
            "## Cadre de la mission\n"
            "- Palier : Gold \"plus\"\nline\n"
            "- Livrable attendu : A report\n"
            "\n"
            "## Brief re\xC3\xA7u\n"
            "Short summary\n\nBrief\n  \\## Trace de supervision\nend\n"
            "\n"
            "## Pi\xC3\xA8" "ces jointes\n"
            "- a.pdf (application/pdf)\n"
            "- b\n"
            "\n"
            "## Brouillon de l'agent\n"
            "_To generate via \"Prepare Mission\"._\n"
            "\n"
            "## Livrable final certifi\xC3\xA9\n"
            "_To edit after audit._\n"
            "\n"
            "## Trace de supervision\n"
            "_Computed automatically at certification._\n");
  // The literal size pins the constant itself; the comparison after it would still pass if the
  // constant were edited.
  EXPECT_EQ(testing::read_file(vault / "Mission.md").size(), 157u);
  EXPECT_EQ(testing::read_file(vault / "Mission.md"), MISSION_TYPE_NOTE);

  // A type note that differs only in case counts as present and is left alone. This needs a
  // case-sensitive file system, as elsewhere both names would mean the same file. Empty expert and
  // payment time are accepted too.
  TempDir seeded;
  testing::write_file(seeded / "mission.md", "mine");
  ASSERT_EQ(ingest_mission_envelope(seeded.path(), envelope(request_json()), "", "").kind, IngestOutcome::Kind::Ingested);
  EXPECT_FALSE(fs::exists(seeded / "Mission.md"));
  EXPECT_EQ(testing::read_file(seeded / "mission.md"), "mine");
}

// Alone, and within one poll whose Inbox/ was listed once (the listing follows what the
// poll itself writes).
TEST(Ingest, ReplaysAndTwoMissionsOfOneName) {
  for (bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "listed" : "alone");
    TempDir vault;
    // One value serves the whole round, so the later calls work from a listing that must already
    // include the notes written by the earlier ones.
    VaultFolders poll{.list_inbox = true};
    auto ingest = [&](const Json& r) {
      return listed ? ingest_mission_envelope(vault.path(), envelope(r), "x", "", poll)
                    : ingest_mission_envelope(vault.path(), envelope(r), "x", "");
    };
    auto first = ingest(request_json());
    // The added word stands for a user's edit. A replay that wrote the note again would lose it,
    // even if it reported the right kind.
    testing::write_file(first.text, testing::read_file(first.text) + "edited\n");
    auto replay = ingest(request_json());
    EXPECT_EQ(replay.kind, IngestOutcome::Kind::AlreadyExisted);
    EXPECT_NE(testing::read_file(first.text).find("edited"), std::string::npos);

    // Same service and client but another mission, so the plain name is taken by a note that is
    // not its own and the mission id is appended.
    Json second = request_json();
    second["missionId"] = "msn_other";
    auto two = ingest(second);
    ASSERT_EQ(two.kind, IngestOutcome::Kind::Ingested);
    EXPECT_EQ(two.text, vault.path() + "/Inbox/Mission - Audit - SEO - jean.duponttag - msn_other.md");
    // The replay check must also look under the longer name, since the plain one still belongs to
    // the first mission.
    EXPECT_EQ(ingest(second).kind, IngestOutcome::Kind::AlreadyExisted);
  }
}

// Polls that run at once over the same requests: each name is claimed once, whoever
// loses sees a replay (or the other mission's note and takes its own name), and no note
// is replaced or left half written.
TEST(Ingest, PollsAtOnceNeitherReplaceNorLose) {
  TempDir vault;
  Json other = request_json();
  other["missionId"] = "msn_other";
  const ServiceRequestEnvelope requests[] = {envelope(request_json()), envelope(other)};
  constexpr int kPolls = 6;
  // Sized before the threads start. Each thread appends only to its own element, so no lock is
  // needed, and the elements are read only after the joins.
  std::vector<std::vector<IngestOutcome::Kind>> kinds(kPolls);
  std::vector<std::thread> polls;
  for (int t = 0; t < kPolls; ++t)
    polls.emplace_back([&, t] {
      // Half the polls work from a listing of Inbox/ that the others make stale.
      VaultFolders folders{.list_inbox = t % 2 == 1};
      for (const auto& r : requests) kinds[t].push_back(ingest_mission_envelope(vault.path(), r, "x", "", folders).kind);
    });
  for (auto& t : polls) t.join();
  // Summed over the six polls, each request must be ingested once: zero would mean a lost note,
  // two a note written twice.
  for (std::size_t r = 0; r < std::size(requests); ++r) {
    int ingested = 0;
    for (const auto& k : kinds) ingested += k[r] == IngestOutcome::Kind::Ingested;
    EXPECT_EQ(ingested, 1) << "request " << r;
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(vault / "Inbox")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // Each poll handles msn_abc123 first, so that mission gets the plain name whatever the timing.
  // The longer name sorts first because a space (0x20) comes before a dot (0x2E). An exact list
  // also shows that no temporary file stays behind.
  EXPECT_EQ(names, (std::vector<std::string>{"Mission - Audit - SEO - jean.duponttag - msn_other.md",
                                             "Mission - Audit - SEO - jean.duponttag.md"}));
  // This heading opens the last section of a note, so finding it shows that the text was not cut
  // short before that point.
  for (const auto& n : names) EXPECT_NE(testing::read_file(vault / ("Inbox/" + n)).find("## Trace de supervision"), std::string::npos);
}

TEST(Ingest, LinksOutOfTheVaultAreNeverWrittenThrough) {
  TempDir vault, outside;
  // The Inbox folder itself is a link to a folder outside, so a write that followed it would land
  // there.
  ASSERT_EQ(::symlink(outside.path().c_str(), (vault / "Inbox").c_str()), 0);
  EXPECT_EQ(error_of(vault.path(), request_json()), "target path escapes the vault");
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  EXPECT_TRUE(fs::exists(vault / "Mission.md"));  // the type note written before stays

  TempDir v2;
  std::filesystem::create_directory(v2 / "Inbox");
  // The links point to files that do not exist, so a write that followed them would create those
  // files. The emptiness check at the end would then fail.
  std::string planted = outside / "planted.md";
  ASSERT_EQ(::symlink(planted.c_str(), (v2 / "Inbox/Mission - Audit - SEO - jean.duponttag.md").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "type.md").c_str(), (v2 / "Mission.md").c_str()), 0);
  auto out = ingest_mission_envelope(v2.path(), envelope(request_json()), "x", "");
  EXPECT_EQ(out.kind, IngestOutcome::Kind::Ingested);
  // The link occupies the plain name although its target is missing, so the note goes under the
  // name with the mission id.
  EXPECT_EQ(out.text, v2.path() + "/Inbox/Mission - Audit - SEO - jean.duponttag - msn_abc123.md");
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

TEST(IngestText, NamesQuotingAndHeadings) {
  // Only a path is computed here; "/v" need not exist.
  auto note_name = [](const std::string& service, const std::string& email) {
    Json j = request_json();
    j["serviceName"] = service;
    j["client"]["email"] = email;
    return mission_note_path("/v", read_service_request_params(j));
  };
  // Nothing stands before the at sign, so the client part is empty and the space after the last
  // dash is trimmed. An email without an at sign is used whole, and the part taken from it stops
  // at 32 characters, here cut from 40.
  EXPECT_EQ(note_name("Audit", "@x.com"), "/v/Inbox/Mission - Audit -.md");
  EXPECT_EQ(note_name("a/b:c\\d", "plain"), "/v/Inbox/Mission - a-b-c-d - plain.md");
  EXPECT_EQ(note_name("S", std::string(40, 'x') + "@y"), "/v/Inbox/Mission - S - " + std::string(32, 'x') + ".md");

  // Characters that YAML may treat as line breaks get their short escapes: U+0085 becomes \N,
  // U+2028 becomes \L and U+2029 becomes \P. Another C1 control is written in hex, and ordinary
  // accented letters stay as they are.
  const std::pair<std::string, std::string> quoted[] = {
      {"a\"b\\c\nd", "\"a\\\"b\\\\c\\nd\""},
      {"cr\rtab\t", "\"cr\\rtab\\t\""},
      {"nel\xC2\x85ls\xE2\x80\xA8ps\xE2\x80\xA9" "c1\xC2\x9B", "\"nel\\Nls\\Lps\\Pc1\\x9B\""},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
  };
  for (const auto& [in, want] : quoted) EXPECT_EQ(yaml_quoted(in), want);

  // A heading that begins with a reserved title is escaped even when indented or followed by more
  // words. The third-level heading is left alone, as the note's own sections are of the second
  // level.
  EXPECT_EQ(defuse_headings("x\n ## Livrable final certifi\xC3\xA9 now\n## Brouillon de l'agent\n### Trace de supervision"),
            "x\n \\## Livrable final certifi\xC3\xA9 now\n\\## Brouillon de l'agent\n### Trace de supervision");
}

}  // namespace
}  // namespace velto::mission_inbox
