/*
 * Turns one asset request into a status, headers and a body read from disk. The path is cut at its
 * query, percent-decoded and tested against the roots twice: as text, then again after links are
 * resolved. Only then is the resolved file opened, its type chosen from its extension, and the
 * whole file or the requested byte ranges read into memory. The caller passes in the roots, which
 * asset_scope_roots copies out of the shared state under its lock.
 */
#include "platform/asset_scope.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/encoding.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/text.h"

namespace velto::platform {
namespace {

// Resolves links and dots through realpath, which needs the file to exist. `err` is written only
// on failure, so the caller can tell a missing permission from a missing file.
std::optional<std::string> canonical(const std::string& p, int& err) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) {
    err = errno;
    return std::nullopt;
  }
  return std::string(buf);
}

// The byte after the root must be a slash, so root "/a/b" admits "/a/b/c" but not "/a/bc". Roots
// are expected without a trailing slash; "/" has its own case because no second slash follows it.
bool is_within(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  if (path == root) return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

bool climbs(const std::string& path) {
  for (const auto& part : text::split(path, '/'))
    if (part == "..") return true;
  return false;
}

std::string lower_ext(std::string_view name) {
  auto slash = name.rfind('/');
  auto dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/c" has no extension, while
  // "/a/x.TAR.GZ" gives "gz".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  return text::ascii_lower(name.substr(dot + 1));
}

// Answers "bytes=a-b,c-d" against a file of `size` bytes; nothing when unsatisfiable.
std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> parse_ranges(std::string_view header,
                                                                                 std::uint64_t size) {
  // Both ends are inclusive. For a size of 100, "-30" gives 70-99, "50-" gives 50-99 and "90-200"
  // gives 90-99, while "100-" fails. One bad part rejects the entire header.
  std::string h = text::trim(header);
  if (!text::starts_with(h, "bytes=")) return std::nullopt;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (auto part : text::split(std::string_view(h).substr(6), ',')) {
    part = text::trim(part);
    auto dash = part.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::string a = part.substr(0, dash), b = part.substr(dash + 1);
    auto num = [](const std::string& s, std::uint64_t& v) {
      // A number of at most nineteen digits fits in 64 bits, so stoull cannot throw; the digit
      // test also keeps out signs and spaces.
      if (s.empty() || s.size() > 19) return false;
      for (char c : s)
        if (c < '0' || c > '9') return false;
      v = std::stoull(s);
      return true;
    };
    std::uint64_t start = 0, end = 0;
    if (a.empty()) {  // suffix range: the last N bytes
      std::uint64_t n;
      if (!num(b, n) || n == 0 || size == 0) return std::nullopt;
      start = n >= size ? 0 : size - n;
      end = size - 1;
    } else {
      if (!num(a, start)) return std::nullopt;
      if (b.empty()) end = size ? size - 1 : 0;
      else if (!num(b, end)) return std::nullopt;
      if (start >= size || end < start) return std::nullopt;
      // The check above has already rejected an empty file, as no start is below a size of 0, so
      // size - 1 cannot wrap here.
      end = std::min(end, size - 1);
    }
    out.emplace_back(start, end);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// The message may repeat the requested path, so plain text with nosniff keeps a browser from
// reading it as a page.
AssetResponse refusal(int status, std::string message) {
  AssetResponse r;
  r.status = status;
  r.content_type = "text/plain";
  r.body = std::move(message);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // An escape needs two hex digits after the sign, so "%4" at the end fails. Decoding runs once:
    // "%252F" becomes "%2F", not a slash. A plus sign stays as it is.
    if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
      return std::nullopt;
    out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::vector<std::string> asset_scope_roots(lib::AppState& app) {
  std::lock_guard<std::mutex> l(app.asset_scope.mutex);
  return app.asset_scope.roots;
}

std::string safe_content_type(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {"png", "image/png"},        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},      {"avif", "image/avif"},
      {"bmp", "image/bmp"},        {"ico", "image/x-icon"},     {"svg", "image/svg+xml"},
      {"tif", "image/tiff"},       {"tiff", "image/tiff"},      {"pdf", "application/pdf"},
      {"mp3", "audio/mpeg"},       {"wav", "audio/wav"},        {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},        {"m4a", "audio/mp4"},        {"flac", "audio/flac"},
      {"aac", "audio/aac"},        {"opus", "audio/opus"},      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},        {"webm", "video/webm"},      {"ogv", "video/ogg"},
      {"mov", "video/quicktime"},  {"mkv", "video/x-matroska"}, {"json", "application/json"},
      {"csv", "text/csv"},         {"css", "text/plain"},       {"woff", "font/woff"},
      {"woff2", "font/woff2"},     {"ttf", "font/ttf"},         {"otf", "font/otf"}};
  auto ext = lower_ext(name);
  if (auto it = types.find(ext); it != types.end()) return it->second;
  // Everything else, HTML, XHTML, XML and scripts included, is inert plain text or bytes.
  static const std::vector<std::string> textual = {"txt", "md", "markdown", "html", "htm", "xhtml", "xml",
                                                   "js",  "mjs", "yml",     "yaml", "toml", "log"};
  if (std::find(textual.begin(), textual.end(), ext) != textual.end()) return "text/plain";
  return "application/octet-stream";
}

AssetResponse serve_asset(const std::vector<std::string>& roots, std::string_view url_path, std::string_view range) {
  std::string_view raw = url_path;
  // Drops only the URL's own slash: "/%2Fhome%2Fa.png" leaves "%2Fhome%2Fa.png", which decodes to
  // the absolute path "/home/a.png".
  if (!raw.empty() && raw.front() == '/') raw.remove_prefix(1);
  // Cut before decoding, so an escaped "%3F" stays part of the file name instead of starting a
  // query.
  if (auto q = raw.find_first_of("?#"); q != std::string_view::npos) raw = raw.substr(0, q);
  auto decoded = percent_decode(raw);
  if (!decoded || !text::is_valid_utf8(*decoded))
    return refusal(400, fmt::format("asset protocol path \"{}\" is not valid: {}", raw,
                                    decoded ? "invalid utf-8" : "invalid percent-encoding"));
  const std::string& path = *decoded;
  auto not_allowed = [&] { return refusal(403, fmt::format("asset protocol not configured to allow the path: {}", path)); };
  if (path.empty() || path[0] != '/' || climbs(path)) return not_allowed();
  // Tested before the disk is touched, so a path outside the roots gets the same 403 whether or
  // not it exists.
  bool lexically_inside = false;
  for (const auto& r : roots) lexically_inside = lexically_inside || is_within(path, r);
  if (!lexically_inside) return not_allowed();
  int err = 0;
  auto canon = canonical(path, err);
  if (!canon) {
    if (err == EACCES) return refusal(403, fmt::format("Missing OS permission to access path \"{}\": {}", path, std::strerror(err)));
    return refusal(404, fmt::format("File does not exist at path: {}", path));
  }
  // A link inside a root that points outside every root is refused.
  bool inside = false;
  // The roots must themselves be resolved paths: a root given through a link would not match the
  // resolved file.
  for (const auto& r : roots) inside = inside || is_within(*canon, r);
  if (!inside) return not_allowed();
  int fd = ::open(canon->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) return refusal(404, fmt::format("File does not exist at path: {}", path));
    return refusal(403, fmt::format("Missing OS permission to access path \"{}\": {}", path, std::strerror(e)));
  }
  struct stat st{};
  // Folders and special files are answered as missing. The descriptor must be closed on each
  // return from here on.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refusal(404, fmt::format("File does not exist at path: {}", path));
  }
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  // Appends to `out`, so multipart pieces can follow their headers. Short reads and interrupts are
  // retried; at end of file or on an error it stops and trims `out` to the bytes obtained.
  auto read_span = [&](std::uint64_t start, std::uint64_t len, std::string& out) {
    std::size_t base = out.size();
    out.resize(base + len);
    std::uint64_t done = 0;
    while (done < len) {
      ssize_t n = ::pread(fd, out.data() + base + done, len - done, static_cast<off_t>(start + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::uint64_t>(n);
    }
    out.resize(base + done);
  };
  AssetResponse r;
  // Taken from the resolved name, so a link "a.png" to "b.html" is served as plain text.
  r.content_type = safe_content_type(*canon);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Accept-Ranges", "bytes");
  // A document opened from the scope (an SVG, a PDF) runs no script of its own.
  r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; img-src 'self' data:; style-src 'unsafe-inline'; media-src 'self'; sandbox");
  if (!text::trim(range).empty()) {
    auto ranges = parse_ranges(range, size);
    if (!ranges) {
      ::close(fd);
      AssetResponse bad = refusal(416, "Range Not Satisfiable");
      bad.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
      return bad;
    }
    r.status = 206;
    if (ranges->size() == 1) {
      auto [a, b] = ranges->front();
      // Both ends count, so 0-0 reads one byte.
      read_span(a, b - a + 1, r.body);
      r.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", a, b, size));
    } else {
      std::string boundary = "velto-" + ids::uuid_v4();
      for (auto [a, b] : *ranges) {
        r.body += fmt::format("--{}\r\nContent-Type: {}\r\nContent-Range: bytes {}-{}/{}\r\n\r\n", boundary,
                              r.content_type, a, b, size);
        read_span(a, b - a + 1, r.body);
        r.body += "\r\n";
      }
      r.body += fmt::format("--{}--\r\n", boundary);
      // Set last, because each part header above needs the file's own type.
      r.content_type = "multipart/byteranges; boundary=" + boundary;
    }
  } else {
    read_span(0, size, r.body);
  }
  ::close(fd);
  return r;
}

}  // namespace velto::platform
