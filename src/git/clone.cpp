/*
 * Checks a repository URL, clones it into a folder that is absent or empty, and builds the request
 * that asks git's credential helpers about an http(s) URL. clone_repo takes its URL through
 * validate_remote_url before it touches the disk, then removes the destination on each failure
 * from that point where git was refused, could not start, timed out or failed. The credential half
 * reports no failure: a URL it cannot use gives an empty request, and that ends the call.
 */
#include "git/clone.h"

#include <filesystem>
#include <sys/stat.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "git/internal/util.h"

namespace velto::git {
namespace stdfs = std::filesystem;

namespace {

bool has_control(std::string_view s) {
  // U+0000-U+001F and U+007F as bytes; U+0080-U+009F as their two-byte UTF-8 forms.
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // U+0085 is the bytes c2 85 and is caught here; c2 a9 passes, because its second byte lies
    // above 9f.
    if (c == 0xc2 && i + 1 < s.size()) {
      auto d = static_cast<unsigned char>(s[i + 1]);
      if (d >= 0x80 && d <= 0x9f) return true;
    }
  }
  return false;
}

bool has_embedded_password(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  auto rest = url.substr(sep + 3);
  // The authority ends at the first "/", "?" or "#", so an "@" or ":" in the path or query is not
  // taken for user information.
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last "@" splits user information from host. In "git@host:22" the colon follows the "@", so
  // a port does not count as a password, while "ann:pw@host" does.
  auto at = authority.rfind('@');
  if (at == std::string_view::npos) return false;
  return authority.substr(0, at).find(':') != std::string_view::npos;
}

bool scp_like(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  auto before = url.substr(0, colon);
  auto after = text::trim(url.substr(colon + 1));
  if (before.find('@') == std::string_view::npos) return false;
  if (before.find_first_of("/\\") != std::string_view::npos) return false;
  if (after.empty() || after[0] == '/' || after[0] == '\\') return false;
  return true;
}

}  // namespace

std::string validate_remote_url(const std::string& url) {
  auto t = text::trim(url);
  if (t.empty()) fail("Enter a repository URL before continuing.");
  // A leading "-" would reach git as an option.
  if (t.size() > 2048 || has_control(t) || t[0] == '-') fail("Repository URL is invalid.");
  // The lowered copy serves only the scheme test; the caller gets the URL back in its own case,
  // since paths can be case-sensitive.
  auto lower = text::ascii_lower(t);
  bool ok = text::starts_with(lower, "https://") || text::starts_with(lower, "ssh://") || scp_like(t);
  if (!ok) fail("Repository URL must use https://, ssh://, or git@host:path syntax.");
  // A password in the URL would be written in clear into .git/config and shown on
  // command lines; git's credential helper keeps it instead.
  if (has_embedded_password(t))
    fail("Repository URL must not contain a password. Remove it from the URL and let git's credential helper "
         "store your credentials.");
  return t;
}

namespace clone {

std::string clone_repo(const std::string& url, const std::string& destination) {
  auto validated = validate_remote_url(url);
  struct stat st{};
  // A destination that cannot be examined takes the same way as an absent one: only its parents
  // are made here, and git creates the folder itself.
  if (::stat(destination.c_str(), &st) != 0) {
    auto parent = stdfs::path(destination).parent_path();
    if (!parent.empty()) {
      std::error_code ec;
      stdfs::create_directories(parent, ec);
      if (ec) fail("Failed to create parent directory for '{}': {}", destination, fs::error_text(ec));
    }
  } else if (S_ISDIR(st.st_mode)) {
    std::error_code ec;
    stdfs::directory_iterator it(destination, ec);
    if (ec) fail("Failed to inspect destination '{}': {}", destination, fs::error_text(ec));
    // An iterator over an empty folder equals the end iterator at once, so this tells empty from
    // filled without walking the contents.
    if (it != stdfs::directory_iterator()) fail("Destination '{}' already exists and is not empty", destination);
  } else {
    fail("Destination '{}' already exists and is not a directory", destination);
  }

  // Removing the whole tree is acceptable only because the checks above found the destination
  // absent or empty; keep them ahead of it. Errors are dropped so that the clone failure is the
  // one reported. Parent folders created above stay.
  auto cleanup = [&] {
    std::error_code ec;
    if (stdfs::is_directory(destination, ec)) stdfs::remove_all(destination, ec);
  };
  if (!text::is_valid_utf8(destination)) {
    cleanup();
    fail("Destination '{}' is not valid UTF-8", text::utf8_lossy(destination));
  }
  auto opts = internal::network_run();
  opts.no_cwd = true;
  process::Result r;
  try {
    // "--" ends the options, so a destination that begins with "-" is still taken as a path.
    r = internal::run("", {"clone", "--quiet", "--", validated, destination}, opts);
  } catch (const process::SpawnError& e) {
    cleanup();
    fail("Failed to run git clone: {}", internal::spawn_text(e));
  }
  // Tested before the general failure, so that a timeout gets its own message instead of whatever
  // git had printed so far.
  if (r.timed_out) {
    cleanup();
    fail("git clone failed: the remote did not answer within {} seconds. Check your connection and try again.",
         internal::network_timeout_seconds());
  }
  if (!r.success()) {
    cleanup();
    auto detail = internal::trimmed(r.err);
    // Falls back from standard error to standard output to the exit status, so the message always
    // carries some reason.
    if (detail.empty()) detail = internal::trimmed(r.out);
    if (detail.empty()) detail = fmt::format("git clone exited with status {}", r.exit_code);
    fail("git clone failed: {}", internal::redact_credentials(detail));
  }
  return fmt::format("Cloned to {}", destination);
}

}  // namespace clone

namespace credentials {

// Cuts the URL by hand into git's key=value lines. After an https scheme, "ann@host/team/n.git?x"
// gives protocol=https, host=host, username=ann and path=team/n.git; the query and fragment are
// dropped.
std::string credential_request(const std::string& url) {
  auto t = text::trim(url);
  auto sep = t.find("://");
  if (sep == std::string::npos) return {};
  auto scheme = t.substr(0, sep);
  if (scheme != "http" && scheme != "https") return {};
  auto rest = t.substr(sep + 3);
  rest = rest.substr(0, rest.find('#'));
  rest = rest.substr(0, rest.find('?'));
  auto slash = rest.find('/');
  auto authority = rest.substr(0, slash);
  auto path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  if (authority.empty()) return {};
  std::string host = authority, user;
  if (auto at = authority.rfind('@'); at != std::string::npos) {
    host = authority.substr(at + 1);
    // Keeps only what precedes the first ":", so a password in the URL does not enter the request.
    user = text::trim(authority.substr(0, at).substr(0, authority.substr(0, at).find(':')));
  }
  if (host.empty()) return {};
  std::string req = "protocol=" + scheme + "\nhost=" + host;
  if (!user.empty()) req += "\nusername=" + user;
  if (!path.empty()) req += "\npath=" + path;
  // The blank line marks the end of the request for git.
  return req + "\n\n";
}

void request_remote_credentials(const std::string& vault, const std::string& url) {
  auto req = credential_request(url);
  if (req.empty()) return;
  auto opts = internal::network_run();
  opts.stdin_data = req;
  opts.discard_stdout = true;
  try {
    (void)internal::run(vault, {"credential", "fill"}, opts);
  } catch (const process::SpawnError&) {
  }
}

}  // namespace credentials
}  // namespace velto::git
