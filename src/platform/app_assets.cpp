/*
 * Answers webview requests from a table of Brotli-compressed files built into the program. A
 * request path is cleaned, tried under several keys and decompressed; an HTML page then gets fresh
 * nonces in place of its placeholders, and a content security policy naming those same nonces.
 * Page and policy must therefore be made together for each response, since a nonce in one but not
 * the other blocks the script or style. The policy also takes script hashes from the table and
 * reporting origins from a stored listing.
 */
#include "platform/app_assets.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

#include <brotli/decode.h>
#include <fmt/format.h>

#include "core/log.h"
#include "core/text.h"
#include "platform/asset_scope.h"

namespace velto::platform {
namespace {

// Gives each occurrence its own random number and appends it to nonces in page order; the caller
// passes that list to build_csp.
std::string replace_placeholders(std::string text, std::string_view placeholder, std::vector<std::string>& nonces,
                                 const std::function<std::uint64_t()>& random64) {
  std::size_t pos = 0;
  while ((pos = text.find(placeholder, pos)) != std::string::npos) {
    std::string n = std::to_string(random64());
    text.replace(pos, placeholder.size(), n);
    // Continues after the inserted digits, so replaced text is not searched again.
    pos += n.size();
    nonces.push_back(n);
  }
  return text;
}

}  // namespace

// Binary search, so the table must be sorted by key in plain byte order; an entry out of order may
// not be found.
std::optional<std::string_view> find_stored(const EmbeddedAssetTable& t, std::string_view key) {
  auto* end = t.files + t.file_count;
  auto* it = std::lower_bound(t.files, end, key,
                              [](const EmbeddedFile& f, std::string_view k) { return std::string_view(f.key) < k; });
  // lower_bound gives the first key not less than the wanted one, which may be a different key or
  // the end of the table.
  if (it == end || std::string_view(it->key) != key) return std::nullopt;
  // A view into the table's own bytes, still compressed; nothing is copied.
  return std::string_view(reinterpret_cast<const char*>(it->data), it->size);
}

std::optional<std::string> brotli_decode(std::string_view in) {
  BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!s) return std::nullopt;
  std::string out;
  // Only a first guess: the output is usually larger than the compressed input, and the string
  // grows as needed.
  out.reserve(in.size());
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(in.data());
  size_t avail_in = in.size();
  uint8_t buf[4096];
  BrotliDecoderResult r;
  do {
    uint8_t* next_out = buf;
    size_t avail_out = sizeof buf;
    r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // avail_out is the unused part of the buffer. If the last round yields 904 bytes, it ends at
    // 3192 and 4096 - 3192 = 904 bytes are appended.
    out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(s);
  // All input was offered at once, so a request for more input means the data is cut short, and it
  // fails just like corrupt data.
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::optional<std::string> get_asset(const EmbeddedAssetTable& t, std::string_view key) {
  auto stored = find_stored(t, key);
  if (!stored) return std::nullopt;
  return brotli_decode(*stored);
}

// Starts with the hashes shared by all pages and adds those listed for this key; a page without an
// entry gets the shared ones only.
std::vector<std::string> csp_hashes(const EmbeddedAssetTable& t, std::string_view key) {
  std::vector<std::string> out(t.global_hashes, t.global_hashes + t.global_hash_count);
  for (std::size_t i = 0; i < t.page_count; ++i)
    if (key == t.pages[i].key) out.insert(out.end(), t.pages[i].hashes, t.pages[i].hashes + t.pages[i].count);
  return out;
}

std::vector<std::string> reporting_origins(std::string_view listing) {
  std::vector<std::string> out;
  // Accepts only scheme, host and optional port. The lines end up inside the policy, where a space
  // or semicolon would start a new source or directive, so anything outside a small character set
  // is refused.
  auto plain = [](std::string_view line) {
    std::string_view rest;
    if (text::starts_with(line, "https://")) rest = line.substr(8);
    else if (text::starts_with(line, "http://")) rest = line.substr(7);
    else return false;
    // The limit of 253 covers host and port together.
    if (rest.empty() || rest.size() > 253) return false;
    // For "h.example:8080" the host is "h.example" and the port "8080". A path is refused either
    // way, because "/" is allowed in neither part.
    auto colon = rest.rfind(':');
    std::string_view host = colon == std::string_view::npos ? rest : rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      auto port = rest.substr(colon + 1);
      if (port.empty() || port.size() > 5) return false;
      for (char c : port)
        if (c < '0' || c > '9') return false;
    }
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    // Capital letters are refused, not lowered, so an origin must be listed in lower case.
    for (char c : host)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    return true;
  };
  std::size_t start = 0;
  // The <= lets an empty rest go through once, where plain refuses it. After the last line, end is
  // the size and start becomes size + 1, which ends the loop.
  while (start <= listing.size()) {
    auto end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    auto line = text::trim_view(listing.substr(start, end - start));
    // Repeated origins are dropped and the first one keeps its place.
    if (plain(line) && std::find(out.begin(), out.end(), line) == out.end()) out.emplace_back(line);
    start = end + 1;
  }
  return out;
}

std::string build_csp(const std::vector<std::string>& script_hashes, const std::vector<std::string>& script_nonces,
                      const std::vector<std::string>& style_nonces, const std::vector<std::string>& connect_origins) {
  // The fonts are bundled and analytics is not loaded from remote hosts, so no outside
  // host appears but the reporting services a build configured. Pages reach the backend
  // through the script message bridge, and vault files through the asset scheme; the
  // websocket bridge listens on 9710/9711.
  std::vector<std::pair<std::string, std::string>> d = {
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"style-src-elem", fmt::format("'self' 'nonce-{}'", kRuntimeStyleNonce)},
      {"style-src-attr", "'unsafe-inline'"},
      {"font-src", "'self' data:"},
      {"img-src", "'self' asset: data: blob: https:"},
      {"media-src", "'self' asset: data: blob: https:"},
      {"object-src", "'self' asset:"},
      {"connect-src", "'self' asset: ws://localhost:9710 ws://127.0.0.1:9710 ws://localhost:9711 ws://127.0.0.1:9711 data:"},
      {"frame-ancestors", "'none'"},
      {"base-uri", "'self'"},
  };
  // Nonces are bare numbers and get their quotes here, so 42 becomes 'nonce-42'. Hashes are added
  // as they stand and must already carry the quotes the policy syntax needs.
  auto extend = [&](const std::string& name, const std::vector<std::string>& nonces,
                    const std::vector<std::string>& hashes) {
    if (nonces.empty() && hashes.empty()) return;
    for (auto& [k, v] : d)
      if (k == name) {
        for (const auto& n : nonces) v += " 'nonce-" + n + "'";
        for (const auto& h : hashes) v += " " + h;
      }
  };
  extend("script-src", script_nonces, script_hashes);
  // Origins go in through the hashes parameter because they too must be added unchanged.
  extend("connect-src", {}, connect_origins);
  // Once a directive holds a nonce, browsers ignore its 'unsafe-inline'. Inline style attributes
  // keep working because style-src-attr has its own entry, which gets no nonce.
  extend("style-src", style_nonces, {});
  // style-src-elem governs <style> elements on its own, so the page's per-load nonce
  // must be there too or the start page's own inline style is refused.
  extend("style-src-elem", style_nonces, {});
  std::string out;
  for (const auto& [k, v] : d) {
    if (!out.empty()) out += "; ";
    out += k + " " + v;
  }
  return out;
}

// Bare MIME types: the webview takes the response's type as given, so parameters
// would make "text/css; charset=utf-8" fail the strict stylesheet check.
std::string embedded_content_type(std::string_view key) {
  // The text after the last dot decides, in any letter case: "/a.min.JS" gives "js". A key without
  // a dot leaves ext empty and falls through to the generic binary type.
  auto dot = key.rfind('.');
  std::string ext = dot == std::string_view::npos ? "" : text::ascii_lower(key.substr(dot + 1));
  static const std::vector<std::pair<std::string, std::string>> types = {
      {"html", "text/html"}, {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"css", "text/css"},
      {"json", "application/json"}, {"svg", "image/svg+xml"}, {"png", "image/png"},
      {"ico", "image/x-icon"}, {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"ttf", "font/ttf"},
      {"otf", "font/otf"}, {"wasm", "application/wasm"}, {"md", "text/plain"},
      {"txt", "text/plain"}};
  for (const auto& [e, t] : types)
    if (e == ext) return t;
  return "application/octet-stream";
}

std::optional<AppAssetResponse> serve_app_asset(const EmbeddedAssetTable& t, std::string_view url_path,
                                                const std::function<std::uint64_t()>& random64) {
  std::string_view p = url_path;
  // Cut before decoding, so an escaped "%3F" stays part of the path and does not start a query.
  if (auto q = p.find_first_of("?#"); q != std::string_view::npos) p = p.substr(0, q);
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  auto dec = percent_decode(p);
  // If the escapes cannot be decoded, the raw path is used instead of failing the request.
  std::string path = text::utf8_lossy(dec ? *dec : std::string(p));
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);
  // Most exact first: "/docs/" has become "docs" and is tried as "/docs", "/docs.html",
  // "/docs/index.html" and finally "/index.html". An unknown path therefore gets the start page,
  // not an error.
  std::vector<std::string> tries = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (std::size_t i = 0; i < tries.size(); ++i) {
    auto body = get_asset(t, tries[i]);
    // A stored file that fails to decompress counts as missing too, and the next key is tried.
    if (!body) {
      if (i + 1 < tries.size()) log::debug("velto_lib", "Asset `{}` not found; fallback to {}", path, tries[i + 1]);
      continue;
    }
    AppAssetResponse r;
    // The key that matched, not the requested path, decides the content type and the page's
    // hashes: "/docs" served from "/docs.html" is HTML.
    r.key = tries[i];
    r.content_type = embedded_content_type(r.key);
    if (text::ends_with(r.key, ".html")) {
      std::string page = text::utf8_lossy(*body);
      std::vector<std::string> script_nonces, style_nonces;
      // Both replacements must come before build_csp, which needs the lists they fill.
      page = replace_placeholders(std::move(page), kScriptNoncePlaceholder, script_nonces, random64);
      page = replace_placeholders(std::move(page), kStyleNoncePlaceholder, style_nonces, random64);
      // The listing is optional; without it the policy simply names no reporting origins.
      auto listing = get_asset(t, kReportingOriginsKey);
      r.csp = build_csp(csp_hashes(t, r.key), script_nonces, style_nonces,
                        listing ? reporting_origins(*listing) : std::vector<std::string>{});
      r.body = std::move(page);
    } else {
      r.body = std::move(*body);
    }
    return r;
  }
  // Reached only when "/index.html" itself could not be served.
  log::warn("velto_lib", "asset not found: {}", path);
  return std::nullopt;
}

std::uint64_t os_random64() {
  std::uint64_t v = 0;
  // A short read counts as failure as well, so a partly filled value is never used as a nonce.
  if (::getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) throw std::runtime_error("failed to get random bytes");
  return v;
}

}  // namespace velto::platform
