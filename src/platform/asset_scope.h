// The request handling of the asset scheme, through which pages load vault files (scope check, byte ranges, safe content types).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_state.h"

namespace velto::platform {

// The allowed roots, in the order they were added (the vault commands add them with
// commands::vault::sync_vault_asset_scope).
std::vector<std::string> asset_scope_roots(lib::AppState& app);

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // the file's bytes, or the error message for a refusal
};

// Answers one asset request: `url_path` is the request's path ("/%2Fhome%2F..."),
// `range` the Range header (may be empty).
AssetResponse serve_asset(const std::vector<std::string>& roots, std::string_view url_path, std::string_view range);

// The content type for a file name, with active documents made inert: HTML and XML
// documents are served as plain text.
std::string safe_content_type(std::string_view file_name);

// Percent-decodes; nothing on a malformed escape.
std::optional<std::string> percent_decode(std::string_view s);

}  // namespace velto::platform
