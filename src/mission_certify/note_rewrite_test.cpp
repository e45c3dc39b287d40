/*
 * Runs the whole rewrite on small notes and checks the text that comes out. One test compares a
 * complete note byte for byte; the others look for fragments that must or must not appear. Most
 * start from kFresh and the certificate() fixture and change only what they are about. The last
 * one also parses the resulting frontmatter, since a fragment search cannot show how YAML reads a
 * value.
 */
#include "mission_certify/note_rewrite.h"

#include <gtest/gtest.h>

#include "core/yaml.h"
#include "mission_certify/frontmatter_scalar.h"

namespace velto::mission_certify {
namespace {

constexpr const char* kTs = "2026-12-16T10:00:00+00:00";

// The shape the inbox gives a new mission note.
constexpr const char* kFresh =
    "---\ntype: Mission\nmission_status: paid\nmission_id: \"msn_abc\"\n---\n\n# Mission - Audit\n\n"
    "## Livrable final certifié\n_To edit after audit._\n\n"
    "## Trace de supervision\n_Computed automatically at certification._\n";

// The padding around the name and signature shows whether they are trimmed, the 32-character hash
// differs from its 16-character short form, and 61 seconds must round up to 2 minutes.
CertificatePayload certificate() {
  CertificatePayload c;
  c.sha256 = "0123456789abcdef0123456789abcdef";
  c.expertName = "  Ann Expert ";
  c.auditDurationSeconds = 61;
  c.signatureText = " I certify. ";
  return c;
}

// With the default response the status falls back to "certified" and no delivered_at is written.
std::string rewrite(std::string_view note, const CertifyResponseBody& r = {}, const CertificatePayload& c = certificate()) {
  return rewrite_mission_note_after_certification(note, r, c, kTs);
}

bool has(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

TEST(CertifiedNote, FreshNoteGetsStatusFooterAndTrace) {
  CertificatePayload c = certificate();
  c.expertEdits = {{"## Intro", " draft \n", "final"}};
  // The relay's "paid_out" appears nowhere, because delivered is true and wins over it. The edit's
  // own "## " ends up behind "#### ", so it starts no new section.
  EXPECT_EQ(rewrite(kFresh, {"paid_out", true, "Payout scheduled."}, c),
            "---\ntype: Mission\nmission_status: delivered\nmission_id: \"msn_abc\"\n"
            "certified_at: 2026-12-16T10:00:00+00:00\ndelivered_at: 2026-12-16T10:00:00+00:00\n---\n\n"
            "# Mission - Audit\n\n## Livrable final certifié\n_To edit after audit._\n\n"
            "<!-- velto:responsibility-footer -->\n---\n"
            "Reviewed and signed by Ann Expert on 2026-12-16T10:00:00+00:00.\n"
            "Audit duration: 2 min. Deliverable SHA-256: 0123456789abcdef.\nSignature: I certify.\n\n"
            "## Trace de supervision\n- Expert: Ann Expert\n- Certified at: 2026-12-16T10:00:00+00:00\n"
            "- Review time: 2 min\n- Final SHA-256: `0123456789abcdef0123456789abcdef`\n- Delivery status: delivered\n"
            "- Message: Payout scheduled.\n\n### Sign-off\nI certify.\n\n### Expert edits\n\n#### ## Intro\n"
            "Agent draft:\ndraft\n\nHuman final:\nfinal\n");
}

TEST(CertifiedNote, SecondCertificationLeavesOneFooterAndTheUsersLines) {
  // Replacing 0 characters inserts the text before "_To edit", which gives the section a user's
  // line followed by blank lines.
  std::string once = rewrite(std::string(kFresh).replace(std::string(kFresh).find("_To edit"), 0, "My text.\n\n\n"));
  std::string twice = rewrite(once, {"failed", false, "boom"});
  // The first and the last occurrence are the same, so there are not two footers; the next check
  // shows that there is one.
  EXPECT_EQ(twice.find("<!-- velto:responsibility-footer -->"), twice.rfind("<!-- velto:responsibility-footer -->"));
  // Blank lines between the user's lines stay; only those right before the footer are reduced to
  // one.
  EXPECT_TRUE(has(twice, "## Livrable final certifié\nMy text.\n\n\n_To edit after audit._\n\n<!-- velto"));
  // Keys are only added or replaced: the earlier certified_at stays beside failed_at.
  EXPECT_TRUE(has(twice, "mission_status: failed\n"));
  EXPECT_TRUE(has(twice, "certified_at: ") && has(twice, "failed_at: "));
  EXPECT_TRUE(has(twice, "- Failed at: " + std::string(kTs)) && !has(twice, "- Certified at:"));
}

TEST(CertifiedNote, DerivedLinesAndKeys) {
  // Each row changes the answer, the duration, or the optional draft model and time; out must
  // contain every string in present and none in absent.
  struct Case {
    const char* name;
    CertifyResponseBody response;
    std::uint64_t seconds;
    std::optional<std::string> model;
    std::optional<std::uint64_t> ms;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"zero seconds", {}, 0, {}, {}, {"- Review time: 0 min", "Audit duration: 0 min.", "mission_status: certified"},
       {"delivered_at", "- AI draft"}},
      {"one minute", {}, 60, {}, {}, {"- Review time: 1 min"}, {}},
      {"a second over", {}, 61, {}, {}, {"- Review time: 2 min"}, {}},
      {"draft model and time", {}, 1, " gpt ", 1234, {"- AI draft model: gpt\n", "- AI draft duration: 1.2s\n"}, {}},
      {"blank model", {}, 1, "   ", {}, {}, {"- AI draft model"}},
      {"relay failed", {"failed", false, {}}, 1, {}, {}, {"failed_at: ", "- Failed at: ", "- Delivery status: failed"},
       {"certified_at", "- Certified at"}},
      {"relay status kept", {"pending_payout", false, {}}, 1, {}, {}, {"mission_status: pending_payout\n"}, {}},
      {"empty relay status", {"", false, {}}, 1, {}, {}, {"mission_status: \"\"\n", "- Delivery status: \n"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CertificatePayload cert = certificate();
    cert.auditDurationSeconds = c.seconds;
    cert.agentModel = c.model;
    // 1234 ms is 1.234 s and prints as "1.2s"; an unset value leaves the line out.
    cert.agentDurationMs = c.ms;
    std::string out = rewrite(kFresh, c.response, cert);
    for (const auto& p : c.present) EXPECT_TRUE(has(out, p)) << p << "\n" << out;
    for (const auto& a : c.absent) EXPECT_FALSE(has(out, a)) << a << "\n" << out;
  }
}

TEST(CertifiedNote, MissingTraceHeadingIsAppendedOnce) {
  // With neither frontmatter nor a deliverable heading, the first two passes change nothing and
  // only the trace is added.
  std::string out = rewrite("# Notes\n\nbody  \n\n\n");
  EXPECT_TRUE(has(out, "# Notes\n\nbody\n\n## Trace de supervision\n- Expert: Ann Expert\n"));
  EXPECT_EQ(out.back(), '\n');
  // Together with the check above: the text ends with exactly one line feed.
  EXPECT_NE(out[out.size() - 2], '\n');
}

TEST(CertifiedNote, CrLfOpeningGetsNoStatusKeysButSections) {
  // The carriage return keeps the splitter from seeing a block, but headings are compared after
  // trimming, so the footer is still placed.
  std::string out = rewrite("---\r\nmission_id: msn_abc\r\n---\r\n## Livrable final certifié\r\nDone.\r\n");
  EXPECT_FALSE(has(out, "mission_status"));
  // "Done." is followed directly by a line feed: splitting and joining removed the carriage
  // return.
  EXPECT_TRUE(has(out, "Done.\n\n<!-- velto:responsibility-footer -->"));
}

TEST(CertifiedNote, RelayTextsCannotAddKeysOrSections) {
  std::string out = rewrite(kFresh, {"a: b", false, "first\n## x\nmission_status: hacked"});
  // Each line feed became a space, so "## x" is in the middle of a line, where it starts no
  // section.
  EXPECT_TRUE(has(out, "- Message: first ## x mission_status: hacked\n"));
  EXPECT_FALSE(has(out, "\n## x"));
  auto bounds = frontmatter_bounds(out);
  ASSERT_TRUE(bounds);
  std::string error;
  auto fm = yaml::parse(std::string_view(out).substr(bounds->yaml_start, bounds->yaml_end - bounds->yaml_start), &error);
  ASSERT_TRUE(fm) << error;
  // The value comes back whole, which it does only because the status was quoted.
  EXPECT_EQ((*fm)["mission_status"], "a: b");

  // A line break in the status neither ends the key's line nor a trace line.
  out = rewrite(kFresh, {"paid\nrogue: 1", false, {}});
  // The status is now "paid rogue: 1" on a single line, in the frontmatter and in the trace alike.
  EXPECT_FALSE(has(out, "\nrogue: 1"));
}

}  // namespace
}  // namespace velto::mission_certify
