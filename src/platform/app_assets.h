// The front-end's files compiled into the program (brotli-compressed, sorted by key,
// with the script hashes of the content-security policy), how a request path on the
// app's own scheme finds one, and the policy header sent with every page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::platform {

struct EmbeddedFile {
  const char* key;  // "/index.html", "/assets/App-1234abcd.js", ...
  const unsigned char* data;
  std::size_t size;
};
struct PageHashes {
  const char* key;
  const char* const* hashes;
  std::size_t count;
};
// The generated table (tools/embed_assets.py); files sorted by key in byte order.
struct EmbeddedAssetTable {
  const EmbeddedFile* files;
  std::size_t file_count;
  const char* const* global_hashes;
  std::size_t global_hash_count;
  const PageHashes* pages;
  std::size_t page_count;
};

// The table linked into this program (the front-end build or the built-in page).
const EmbeddedAssetTable& embedded_assets();

// The stored bytes of one key, or nothing.
std::optional<std::string_view> find_stored(const EmbeddedAssetTable& t, std::string_view key);
// The plain bytes of one key; nothing when absent or when decoding fails.
std::optional<std::string> get_asset(const EmbeddedAssetTable& t, std::string_view key);
// The global script hashes followed by the key's own.
std::vector<std::string> csp_hashes(const EmbeddedAssetTable& t, std::string_view key);

// Brotli decoding; nothing on a decoding error.
std::optional<std::string> brotli_decode(std::string_view compressed);

struct AppAssetResponse {
  std::string key;  // the key finally served
  std::string body;
  std::string content_type;
  std::optional<std::string> csp;  // HTML pages only
};

// The placeholders a page may carry where a per-load nonce is wanted.
inline constexpr std::string_view kScriptNoncePlaceholder = "__VELTO_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__VELTO_STYLE_NONCE__";
// The fixed nonce the front-end puts on style elements it creates at run time.
inline constexpr std::string_view kRuntimeStyleNonce = "velto-runtime-style";

// Resolves a request path with the fallbacks ("{}.html", "{}/index.html", then
// "/index.html"); nothing when even the start page is missing. `random64` supplies the
// nonces (tests pass a fixed source).
std::optional<AppAssetResponse> serve_app_asset(const EmbeddedAssetTable& t, std::string_view url_path,
                                                const std::function<std::uint64_t()>& random64);

// The policy for one page, with its script hashes and nonces (directives in fixed order).
// `connect_origins` are the reporting services' origins the front-end build configured.
std::string build_csp(const std::vector<std::string>& script_hashes, const std::vector<std::string>& script_nonces,
                      const std::vector<std::string>& style_nonces, const std::vector<std::string>& connect_origins = {});

// The embedded file that lists the reporting services' origins, one a line (written by the
// front-end build only when their build-time values pass its checks).
inline constexpr std::string_view kReportingOriginsKey = "/reporting-origins.txt";

// The lines of that file that are plain http(s) origins (scheme, host, optional port);
// anything else is dropped, so the file can never add a directive or a wildcard.
std::vector<std::string> reporting_origins(std::string_view listing);

// Content type of an embedded file from its key.
std::string embedded_content_type(std::string_view key);

// 8 bytes from the system's random source; throws "failed to get random bytes".
std::uint64_t os_random64();

}  // namespace velto::platform
