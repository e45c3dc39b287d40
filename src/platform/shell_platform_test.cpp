// Capability checks, the asset scheme and the embedded page server.
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/process.h"
#include "core/text.h"
#include "platform/app_assets.h"
#include "platform/asset_scope.h"
#include "platform/capability.h"
#include "platform/opener.h"
#include "testing/temp_home.h"

namespace velto::platform {
namespace {

// An empty result means the command is allowed; a refusal returns its message. So EXPECT_FALSE
// marks the permitted pairs here, and the same command is allowed or refused depending on the
// window label.
TEST(Capability, PluginCommandsPerWindowLabel) {
  EXPECT_FALSE(check_plugin_command("plugin:window|start_dragging", "main"));
  EXPECT_FALSE(check_plugin_command("plugin:window|start_dragging", "ai-workspace"));
  EXPECT_FALSE(check_plugin_command("plugin:window|start_dragging", "note-1765000000000"));
  EXPECT_FALSE(check_plugin_command("plugin:global-shortcut|register", "main"));
  EXPECT_EQ(check_plugin_command("plugin:window|start_dragging", "settings"),
            "Command plugin:window|start_dragging not allowed by ACL");
  // register_all is refused although register is allowed to the same window, so a permitted name
  // must not work as a prefix.
  for (auto refused : {"plugin:window|set_size", "plugin:window|set_focus", "plugin:webview|set_webview_zoom",
                       "plugin:log|log", "plugin:global-shortcut|register_all", "plugin:opener|open_path"})
    EXPECT_EQ(check_plugin_command(refused, "main"), fmt::format("Command {} not allowed by ACL", refused));
  // The star also matches nothing at all, while the text before it is tied to the start of the
  // label.
  EXPECT_TRUE(glob_match("note-*", "note-"));
  EXPECT_FALSE(glob_match("note-*", "xnote-1"));
}

TEST(Capability, OpenerUrlScope) {
  for (auto ok : {"mailto:a@b.c", "tel:+331", "http://x.org", "https://x.org/a?b"}) EXPECT_TRUE(opener_url_allowed(ok));
  for (auto bad : {"file:///etc/passwd", "/usr/bin/xterm", "velto://find", "javascript:alert(1)", "HTTPS://x", ""})
    EXPECT_FALSE(opener_url_allowed(bad)) << bad;
}

TEST(Opener, RefusesProgramsAndLaunchersButOpensDocuments) {
  testing::TempDir dir;
  std::vector<std::string> opened;
  // The launcher is process-wide and refers to the local vector, so it has to be reset before this
  // test ends.
  set_uri_launcher([&](const std::string& u) { opened.push_back(u); });
  testing::write_file(dir / "note.md", "# hi\n");
  testing::write_file(dir / "run.sh", "#!/bin/sh\n");
  ::chmod((dir / "run.sh").c_str(), 0755);
  testing::write_file(dir / "app.desktop", "[Desktop Entry]\nExec=xterm\n");
  testing::write_file(dir / "App.DESKTOP", "[Desktop Entry]\n");
  testing::write_file(dir / "tool.sh", "#!/bin/sh\necho\n");  // no x bit, still a script
  open_path_with_default_app(dir / "note.md");
  // Each name meets a different check: the x bit, the launcher suffix in two spellings, the
  // guessed content type, and the missing file.
  for (auto bad : {"run.sh", "app.desktop", "App.DESKTOP", "tool.sh", "missing.md"})
    EXPECT_THROW(open_path_with_default_app(dir / bad), CommandError) << bad;
  EXPECT_THROW(open_url("file:///etc/passwd"), CommandError);
  open_url("https://example.org");
  set_uri_launcher(nullptr);
  // Two entries also prove that no refused path or URL reached the launcher. ASSERT stops the test
  // before the indexing below could run past the end.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "file://" + (dir / "note.md"));
  EXPECT_EQ(opened[1], "https://example.org");
}

// Encodes a whole path as one URL segment, slashes included: "/a b" becomes "/%2Fa%20b". The
// unsigned char keeps bytes above 127 valid for isalnum and at two hex digits.
std::string enc(const std::string& p) {
  std::string out = "/";
  for (unsigned char c : p) out += (isalnum(c) || c == '.' || c == '-' || c == '_') ? std::string(1, c) : fmt::format("%{:02X}", c);
  return out;
}

// Lays out a root with ordinary files, a file beside the root, and a link inside the root that
// points to that outside file.
TEST(AssetScope, ServesFilesInsideTheRootsWithRangesAndSafeTypes) {
  testing::TempDir dir;
  std::string root = dir / "vault";
  testing::write_file(root + "/img.png", "0123456789");
  testing::write_file(root + "/page.html", "<script>alert(1)</script>");
  testing::write_file(root + "/pic.svg", "<svg xmlns='http://www.w3.org/2000/svg'><script>x()</script></svg>");
  testing::write_file(dir / "secret.txt", "s");
  ::symlink((dir / "secret.txt").c_str(), (root + "/escape.txt").c_str());
  std::vector<std::string> roots = {root};

  auto r = serve_asset(roots, enc(root + "/img.png"), "");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "0123456789");
  EXPECT_EQ(r.content_type, "image/png");
  auto header = [](const AssetResponse& r, const std::string& k) {
    for (const auto& [hk, hv] : r.headers)
      if (hk == k) return hv;
    return std::string();
  };
  EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");

  // Both ends of a range are included, so 2-4 of the ten digits is the three bytes "234".
  r = serve_asset(roots, enc(root + "/img.png"), "bytes=2-4");
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, "234");
  EXPECT_EQ(header(r, "Content-Range"), "bytes 2-4/10");
  // A range without a start counts from the end: the last 3 of 10 bytes are "789".
  r = serve_asset(roots, enc(root + "/img.png"), "bytes=-3");
  EXPECT_EQ(r.body, "789");
  // Two ranges give a multipart body. The open range 8- ends at the last byte, so its part is
  // labelled 8-9/10 and holds "89".
  r = serve_asset(roots, enc(root + "/img.png"), "bytes=0-0,8-");
  EXPECT_EQ(r.status, 206);
  EXPECT_NE(r.content_type.find("multipart/byteranges"), std::string::npos);
  EXPECT_NE(r.body.find("Content-Range: bytes 8-9/10\r\n\r\n89\r\n"), std::string::npos);
  // A range that begins past the end of the 10 bytes cannot be met, hence 416 and not an empty
  // 206.
  EXPECT_EQ(serve_asset(roots, enc(root + "/img.png"), "bytes=20-30").status, 416);

  // HTML from the user's folder goes out as plain text; together with nosniff this keeps a browser
  // from running its script.
  EXPECT_EQ(serve_asset(roots, enc(root + "/page.html"), "").content_type, "text/plain");
  r = serve_asset(roots, enc(root + "/pic.svg"), "");
  EXPECT_EQ(r.content_type, "image/svg+xml");
  // An SVG must keep its image type to be displayed, so the sandbox policy is what holds back the
  // script inside it.
  EXPECT_NE(header(r, "Content-Security-Policy").find("sandbox"), std::string::npos);

  // Paths outside the root answer 403, whether reached directly, through "..", or through the
  // link; only a missing file inside it answers 404. The last case shares the root's text as a
  // prefix ("vaultx" against "vault"), so a bare string comparison would wrongly accept it. That
  // file does not exist either, and the 403 shows that scope is decided before existence.
  struct Refusal {
    std::string path;
    int status;
    std::string message;
  } refusals[] = {
      {dir / "secret.txt", 403, "asset protocol not configured to allow the path: " + (dir / "secret.txt")},
      {root + "/../secret.txt", 403, "asset protocol not configured to allow the path: " + root + "/../secret.txt"},
      {root + "/escape.txt", 403, "asset protocol not configured to allow the path: " + root + "/escape.txt"},
      {root + "/missing.png", 404, "File does not exist at path: " + root + "/missing.png"},
      {root + "x/img.png", 403, "asset protocol not configured to allow the path: " + root + "x/img.png"},
  };
  for (const auto& c : refusals) {
    auto got = serve_asset(roots, enc(c.path), "");
    EXPECT_EQ(got.status, c.status) << c.path;
    EXPECT_EQ(got.body, c.message);
  }
  // ZZ is not a pair of hex digits, so decoding fails before any root is consulted.
  EXPECT_EQ(serve_asset(roots, "/%ZZ", "").body, "asset protocol path \"%ZZ\" is not valid: invalid percent-encoding");
  // With no roots configured, even an existing file is refused.
  EXPECT_EQ(serve_asset({}, enc(root + "/img.png"), "").status, 403);
}

// A table built the way the generator builds it: brotli-compressed, sorted by key.
struct FakeTable {
  // These two vectors own the bytes; files and table only point into them, so they must live and
  // stay unchanged as long as the table is used.
  std::vector<std::string> keys, stored;
  std::vector<EmbeddedFile> files;
  std::vector<const char*> globals;
  std::vector<const char*> page_hashes;
  std::vector<PageHashes> pages;
  EmbeddedAssetTable table{};
  explicit FakeTable(std::vector<std::pair<std::string, std::string>> entries) {
    // Pairs compare by their first member, so this orders the entries by key. The parameter is a
    // copy, which leaves the caller's list alone.
    std::sort(entries.begin(), entries.end());
    for (auto& [k, v] : entries) {
      // Needs the brotli program on the machine: it reads the entry from standard input and, with
      // -c, writes the compressed bytes to standard output.
      process::Spec spec;
      spec.program = "brotli";
      spec.args = {"-c"};
      spec.stdin_data = v;
      auto res = process::run(spec, {});
      EXPECT_TRUE(res.success());
      keys.push_back(k);
      stored.push_back(res.out);
    }
    // Runs only after keys and stored are complete. Taking the pointers while those vectors still
    // grew could leave them dangling after a reallocation.
    for (std::size_t i = 0; i < keys.size(); ++i)
      files.push_back({keys[i].c_str(), reinterpret_cast<const unsigned char*>(stored[i].data()), stored[i].size()});
    globals = {"'sha256-AAA='"};
    page_hashes = {"'sha256-PAGE='"};
    // Only the start page has a hash of its own; other paths have just the global one.
    pages = {{"/index.html", page_hashes.data(), 1}};
    table = {files.data(), files.size(), globals.data(), globals.size(), pages.data(), pages.size()};
  }
};

TEST(AppAssets, PathsFallBackToTheStartPageWhichCarriesThePolicy) {
  FakeTable t({{"/index.html", "<style nonce=\"__VELTO_STYLE_NONCE__\"></style>"},
               {"/assets/app-1.js", "console.log(1)"},
               {"/about.html", "about"},
               {"/docs/index.html", "docs"}});
  std::uint64_t n = 41;
  // Each draw returns a new number, starting at 42, and n keeps the last one drawn, so the nonce
  // in a page can be foretold.
  auto rnd = [&] { return ++n; };
  // Pairs a requested path with the key that must answer it: "/assets/app%2D1.js" is decoded,
  // "/about" finds "/about.html", "/docs" finds its index, and an unknown route with a query gets
  // the start page.
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {{"/", "/index.html"},       {"", "/index.html"},           {"/index.html", "/index.html"},
               {"/assets/", "/index.html"}, {"/assets/app-1.js/", "/assets/app-1.js"},
               {"/assets/app%2D1.js", "/assets/app-1.js"}, {"/about", "/about.html"}, {"/docs", "/docs/index.html"},
               {"/Index.html", "/index.html"}, {"/NoteWindowApp?window=note", "/index.html"}};
  for (const auto& c : cases) {
    auto r = serve_app_asset(t.table, c.path, rnd);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->key, c.key) << c.path;
  }
  auto page = serve_app_asset(t.table, "/", rnd);
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_EQ(serve_app_asset(t.table, "/assets/app-1.js", rnd)->content_type, "text/javascript");
  // n must still be the number drawn for this page, so serving the script just above must not draw
  // one.
  EXPECT_NE(page->body.find("nonce=\"" + std::to_string(n) + "\""), std::string::npos);
  ASSERT_TRUE(page->csp);
  // The hash for all pages comes first, then the page's own.
  EXPECT_NE(page->csp->find("script-src 'self' 'sha256-AAA=' 'sha256-PAGE='"), std::string::npos) << *page->csp;
  EXPECT_NE(page->csp->find("style-src 'self' 'unsafe-inline' 'nonce-" + std::to_string(n) + "'"), std::string::npos);
  EXPECT_NE(page->csp->find("style-src-elem 'self' 'nonce-velto-runtime-style' 'nonce-" + std::to_string(n) + "';"),
            std::string::npos);
  EXPECT_NE(page->csp->find("ws://localhost:9711"), std::string::npos);
  // Cuts the policy down to this one directive, up to its semicolon, so that sources in other
  // directives cannot affect the check.
  auto connect = page->csp->substr(page->csp->find("connect-src"));
  connect = connect.substr(0, connect.find(';'));
  EXPECT_EQ(connect.find("https:"), std::string::npos) << connect;  // connections stay local
  auto js = serve_app_asset(t.table, "/assets/app-1.js", rnd);
  EXPECT_EQ(js->body, "console.log(1)");
  EXPECT_FALSE(js->csp);
  // A path with no hashes of its own still gets the global ones.
  EXPECT_EQ(csp_hashes(t.table, "/assets/app-1.js"), (std::vector<std::string>{"'sha256-AAA='"}));

  // A build with reporting services lets the pages reach exactly their origins.
  FakeTable reporting({{"/index.html", "<p></p>"},
                       {"/reporting-origins.txt", "https://o1.ingest.example.io\nhttps://eu.i.example.com:8443\n"}});
  // The origins come from the table's "/reporting-origins.txt", one to a line, and must end the
  // connect-src directive in the same order.
  auto reported = serve_app_asset(reporting.table, "/", rnd);
  auto reported_connect = reported->csp->substr(reported->csp->find("connect-src"));
  reported_connect = reported_connect.substr(0, reported_connect.find(';'));
  EXPECT_TRUE(text::ends_with(reported_connect, " data: https://o1.ingest.example.io https://eu.i.example.com:8443"))
      << reported_connect;

  FakeTable empty(std::vector<std::pair<std::string, std::string>>{{"/a.js", "x"}});
  // Without a start page there is nothing to fall back to, so the result is empty.
  EXPECT_FALSE(serve_app_asset(empty.table, "/", rnd));
  EXPECT_FALSE(brotli_decode("not brotli"));
}

TEST(AppAssets, ReportingOriginsKeepOnlyPlainOrigins) {
  // Spaces and the carriage return are trimmed, and the repeated origin is dropped: three lines
  // give two origins in first-seen order.
  EXPECT_EQ(reporting_origins(" https://a.example.io \r\nhttp://127.0.0.1:9000\nhttps://a.example.io\n"),
            (std::vector<std::string>{"https://a.example.io", "http://127.0.0.1:9000"}));
  // The accepted text ends up inside a policy, where a semicolon would close the directive and let
  // the rest of the line begin another. Wildcards, paths, user names, other schemes, upper case
  // and empty or six-digit ports are turned away as well.
  for (const char* bad : {"https://a.io; script-src *", "*", "https://*.io", "https://a.io/path", "wss://a.io",
                          "https://", "https://a.io:", "https://a.io:123456", "https://user@a.io", "https://-a.io",
                          "https://A.IO", "'self'"})
    EXPECT_TRUE(reporting_origins(bad).empty()) << bad;
}

}  // namespace
}  // namespace velto::platform
