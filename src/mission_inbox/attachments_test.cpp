/*
 * Exercises the attachment checks, the downloads and the error list written into a note, using a
 * local fake relay and temporary folders. A download test first registers bodies by path on the
 * relay, then builds a request whose entries point at those paths and runs the download into a
 * temporary vault. It compares the errors in entry order, the folder's files and the requests the
 * relay saw, so a skipped entry can be told from one fetched and then discarded. Tests that count
 * requests clear the relay's record just before the download.
 */
#include "mission_inbox/attachments.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "mission_inbox/ingest.h"
#include "testing/fake_relay.h"
#include "testing/temp_home.h"

namespace velto::mission_inbox {
namespace {

using testing::FakeRelay;
using testing::TempDir;

TEST(AttachmentChecks, MimeUrlAndNames) {
  // Case and outer spaces do not matter for an accepted type. A parameter is no general licence:
  // text/plain passes with its charset while application/pdf with x=1 is refused. The error
  // repeats the type in the letter case it was given.
  const std::pair<std::optional<std::string>, std::optional<std::string>> mimes[] = {
      {std::nullopt, std::nullopt},
      {"  ", std::nullopt},
      {"IMAGE/PNG", std::nullopt},
      {" application/pdf ", std::nullopt},
      {"text/plain; charset=utf-8", std::nullopt},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", std::nullopt},
      {"application/pdf; x=1", "unsupported attachment MIME type: application/pdf; x=1"},
      {"Application/Octet-Stream", "unsupported attachment MIME type: Application/Octet-Stream"},
  };
  for (const auto& [in, want] : mimes) EXPECT_EQ(validate_attachment_mime(in), want) << in.value_or("(none)");

  // The plain http exception goes by host alone, whatever its letter case or port. Another scheme
  // such as ftp gets the https error too; only text that does not parse as an absolute URL gets
  // its own reason.
  const std::pair<const char*, std::optional<std::string>> urls[] = {
      {"https://files.example/a.pdf", std::nullopt},
      {"http://LOCALHOST:8080/a", std::nullopt},
      {"http://127.0.0.1/a", std::nullopt},
      {"http://[::1]:9/a", std::nullopt},
      {"http://192.168.1.10/a", "attachment URL must use https"},
      {"ftp://files.example/a", "attachment URL must use https"},
      {"not a url", "invalid attachment URL: relative URL without a base"},
  };
  for (const auto& [in, want] : urls) EXPECT_EQ(validate_attachment_url(in), want) << in;

  // Separators and the tab become "-" and dots are stripped from both ends: "../report.pdf" turns
  // into "..-report.pdf", then "-report.pdf". Inner dots and outer spaces stay, so ". a ." gives "
  // a ". A name with nothing left falls back to attachment.bin, and UTF-8 letters pass unchanged.
  const std::pair<const char*, const char*> names[] = {
      {"../report.pdf", "-report.pdf"}, {"../../x.pdf", "-..-x.pdf"}, {"a/b:c", "a-b-c"},
      {"...", "attachment.bin"},        {"", "attachment.bin"},       {". a .", " a "},
      {"tab\there", "tab-here"},        {"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt"},
  };
  for (auto [in, want] : names) EXPECT_EQ(safe_attachment_filename(in), want) << in;
}

struct Downloads : ::testing::Test {
  explicit Downloads(FakeRelay::Options o = {}) : server(o) {
  }

  // No test here waits for the limit: it only has to outlast 25 MiB bodies on a loaded
  // machine.
  DownloadClient client() const { return {std::chrono::milliseconds(120000), server.ca_file()}; }
  // The mission id is fixed because files() reads the folder named after it.
  ServiceRequestParams params(std::vector<MissionAttachmentPayload> list) {
    ServiceRequestParams p;
    p.missionId = "msn_abc123";
    p.attachments = std::move(list);
    return p;
  }
  // Declares neither type nor size, so what happens depends on the relay's answer unless a test
  // fills those fields in afterwards.
  MissionAttachmentPayload entry(std::string name, std::string path) {
    return {std::move(name), std::nullopt, std::nullopt, server.url() + path};
  }
  // Successes are dropped without leaving a gap, so a test that cares how many entries were
  // answered must check the size of the results as well.
  std::vector<std::string> errors(const std::vector<AttachmentResult>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs)
      if (!r.ok) out.push_back(r.error);
    return out;
  }
  std::vector<std::string> files() {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that was never made yields an empty list instead of an
    // exception. The names are sorted afterwards because directory order is unspecified.
    for (auto& e : std::filesystem::directory_iterator(vault / "Attachments/msn_abc123", ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  FakeRelay server;
  TempDir vault;
};

TEST_F(Downloads, ChecksInEntryOrderAndLimits) {
  server.serve_file("/ok.txt", {"hello"});
  // Exactly 26214400 bytes must still be stored: the limit itself is allowed, one byte more is
  // not.
  server.serve_file("/exact.bin", {std::string(kAttachmentLimit, 'x'), "application/pdf"});
  // Announces 26214401 bytes but carries only five, so the refusal has to come from the announced
  // length.
  server.serve_file("/big.pdf", {"short", "application/pdf", false, kAttachmentLimit + 1});
  // A chunked answer announces no length, so the excess shows only while the body is read; the
  // error therefore names the limit and not a size.
  server.serve_file("/chunked.pdf", {std::string(kAttachmentLimit + 1, 'y'), "application/pdf", true});
  server.serve_file("/gone", {"", "text/plain", false, std::nullopt, std::nullopt, 404});
  server.serve_file("/hop", {"", "text/plain", false, std::nullopt, server.url() + "/ok.txt"});
  // The first address is allowed and only the redirect target is not, which shows that the URL
  // rule is applied again at the hop.
  server.serve_file("/hop-out", {"", "text/plain", false, std::nullopt, "http://192.168.1.10/x"});
  // The size stated in the request is enough to refuse this entry, though the file behind it is
  // only five bytes.
  auto declared = entry("report.pdf", "/ok.txt");
  declared.size_bytes = kAttachmentLimit + 1;
  auto octet = entry("report.bin", "/ok.txt");
  octet.mime_type = "application/octet-stream";
  auto results = download_mission_attachments(
      vault.path(), params({entry("../../x.pdf", "/ok.txt"), declared, octet, {"nourl.txt", {}, {}, std::nullopt},
                            entry("exact.pdf", "/exact.bin"), entry("big.pdf", "/big.pdf"),
                            entry("chunked.pdf", "/chunked.pdf"), entry("gone.txt", "/gone"),
                            entry("hop.txt", "/hop"), entry("hop-out.txt", "/hop-out"),
                            {"ftp.txt", {}, {}, "ftp://x/y"}, {"lan.txt", {}, {}, "http://192.168.1.10/x"}}),
      client());
  // Twelve entries give nine errors and three stored files; a failed entry does not stop those
  // after it.
  ASSERT_EQ(results.size(), 12u);
  EXPECT_EQ(errors(results), (std::vector<std::string>{
                                 "report.pdf is too large: 26214401 bytes",
                                 "report.bin: unsupported attachment MIME type: application/octet-stream",
                                 "attachment nourl.txt has no URL, skipped",
                                 "could not read body for big.pdf: attachment is too large: 26214401 bytes",
                                 "could not read body for chunked.pdf: attachment exceeds 26214400 bytes",
                                 "gone.txt returned status 404 Not Found",
                                 "hop-out.txt: attachment URL must use https",
                                 "ftp.txt: attachment URL must use https",
                                 "lan.txt: attachment URL must use https",
                             }));
  EXPECT_EQ(files(), (std::vector<std::string>{"-..-x.pdf", "exact.pdf", "hop.txt"}));  // no partial files
  EXPECT_EQ(testing::read_file(vault / "Attachments/msn_abc123/-..-x.pdf"), "hello");
  for (const auto& r : server.requests()) {
    EXPECT_FALSE(r.header("Authorization"));
  }
}

// Of 23 entries the first 20 are fetched and the last three each get their own error.
TEST_F(Downloads, RequestBoundsAndExistingFiles) {
  server.serve_file("/f", {"data"});
  std::vector<MissionAttachmentPayload> many;
  for (int i = 0; i < 22; ++i) many.push_back(entry("f" + std::to_string(i) + ".txt", "/f"));
  many.push_back(entry("f0.txt", "/f"));  // the same name again: counted as stored, not fetched
  // Starts the record afresh, so the count below covers this download alone.
  server.clear_requests();
  auto rs = download_mission_attachments(vault.path(), params(many), client());
  EXPECT_EQ(errors(rs), (std::vector<std::string>{"f20.txt: skipped: more than 20 attachments",
                                                  "f21.txt: skipped: more than 20 attachments",
                                                  "f0.txt: skipped: more than 20 attachments"}));
  EXPECT_EQ(server.requests().size(), 20u);
}

// Eight files of the per-file limit fill the request's budget exactly; the next body,
// however small, is discarded and the entries after it are not fetched.
TEST_F(Downloads, RequestByteBudget) {
  // The loop below relies on this ratio: 8 x 26214400 = 209715200, which leaves no byte for a
  // ninth file. If either limit changes, the number of files has to change with it.
  static_assert(kRequestAttachmentLimit == 8 * kAttachmentLimit);
  server.serve_file("/full.bin", {std::string(kAttachmentLimit, 'z'), "application/pdf"});
  server.serve_file("/f", {"data"});
  std::vector<MissionAttachmentPayload> list;
  std::vector<std::string> stored;
  for (int i = 0; i < 8; ++i) {
    // full0 to full7 are already in sorted order, so this list can be compared directly with
    // files().
    stored.push_back("full" + std::to_string(i) + ".pdf");
    list.push_back(entry(stored.back(), "/full.bin"));
  }
  list.push_back(entry("over.txt", "/f"));
  list.push_back(entry("later.txt", "/f"));
  server.clear_requests();
  auto rs = download_mission_attachments(vault.path(), params(list), client());
  EXPECT_EQ(errors(rs), (std::vector<std::string>{"over.txt: skipped: attachments exceed 209715200 bytes",
                                                  "later.txt: skipped: attachments exceed 209715200 bytes"}));
  EXPECT_EQ(files(), stored);  // nothing left of the discarded body
  // Eight full files plus over.txt, whose four bytes are not declared and are found to exceed the
  // budget only once requested. later.txt costs no request.
  EXPECT_EQ(server.requests().size(), 9u);
  EXPECT_EQ(std::filesystem::file_size(vault / "Attachments/msn_abc123/full7.pdf"), kAttachmentLimit);
}

TEST_F(Downloads, FolderOutsideTheVault) {
  TempDir outside;
  // Attachments itself is the link, so creating the mission's folder by its path would make it in
  // the outside directory.
  ASSERT_EQ(::symlink(outside.path().c_str(), (vault / "Attachments").c_str()), 0);
  auto rs = download_mission_attachments(vault.path(), params({entry("a.txt", "/f")}), client());
  // The folder is settled before the entries, hence a single error for the call and no request to
  // the relay.
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].error, "attachments dir " + vault.path() + "/Attachments/msn_abc123 is outside the vault: "
                         "target path escapes the vault");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));  // no folder made through the link
}

// Runs the same fixture over TLS; client() hands over the relay's certificate file, which the
// download needs to accept the server.
struct HttpsDownloads : Downloads {
  HttpsDownloads() : Downloads(FakeRelay::Options{.https = true}) {}
};

TEST_F(HttpsDownloads, DeclaredLengthOverTheLimit) {
  server.serve_file("/r.pdf", {"x", "application/pdf", false, kAttachmentLimit + 1});
  auto rs = download_mission_attachments(vault.path(), params({entry("report.pdf", "/r.pdf")}), client());
  EXPECT_EQ(errors(rs), std::vector<std::string>{"could not read body for report.pdf: attachment is too large: 26214401 bytes"});
  EXPECT_TRUE(files().empty());
}

TEST(AttachmentErrors, RecordedBeforeTheDraftHeadingOrAtTheEnd) {
  TempDir dir;
  std::string note = dir / "n.md";
  // The second error is itself one of the note's headings and must come out with a backslash, or
  // it would pose as that section.
  testing::write_file(note, "- a\n\n## Brouillon de l'agent\nx\n");
  append_attachment_errors_to_note(note, {"a: bad", "## Trace de supervision"});
  // The literals are split after \xA9 because the following "c" is a hex digit and would be read
  // as part of the escape.
  EXPECT_EQ(testing::read_file(note),
            "- a\n\n\n**T\xC3\xA9l\xC3\xA9" "chargement \xC3\xA0 v\xC3\xA9rifier :**\n- a: bad\n- \\## Trace de supervision\n"
            "\n## Brouillon de l'agent\nx\n");
  // Without a draft heading the list goes at the end, after the note's trailing white space is
  // cut, so exactly one blank line separates them.
  testing::write_file(note, "text \n\n");
  append_attachment_errors_to_note(note, {"e"});
  EXPECT_EQ(testing::read_file(note), "text\n\n**T\xC3\xA9l\xC3\xA9" "chargement \xC3\xA0 v\xC3\xA9rifier :**\n- e\n");
}

}  // namespace
}  // namespace velto::mission_inbox
