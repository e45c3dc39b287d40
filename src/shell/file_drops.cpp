/*
 * Turns dropped URIs into decoded local paths and decides when a drop's paths are handed out.
 * paths_from_uri_list cuts the text into lines, and paths_from_uris filters and decodes them.
 * DropTracker remembers one drag at a time: data and drop both go through start, and whichever
 * completes the pair returns the paths.
 */
#include "shell/file_drops.h"

#include "core/text.h"
#include "platform/asset_scope.h"

namespace velto::shell {

std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris) {
  std::vector<std::string> out;
  for (std::string_view uri : uris) {
    while (!uri.empty() && (uri.back() == '\r' || uri.back() == ' ')) uri.remove_suffix(1);
    if (uri.empty() || uri.front() == '#') continue;
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size()) continue;
    if (text::ascii_lower(uri.substr(0, scheme.size())) != scheme) continue;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.substr(0, 2) == "//") {
      rest.remove_prefix(2);
      // "localhost/tmp/doc.PDF" splits into the host "localhost" and the path "/tmp/doc.PDF";
      // "server/share/x.png" is skipped for its host.
      auto slash = rest.find('/');
      if (slash == std::string_view::npos) continue;
      std::string_view host = rest.substr(0, slash);
      if (!host.empty() && host != "localhost") continue;
      rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') continue;
    auto decoded = platform::percent_decode(rest);
    if (!decoded || decoded->find('\0') != std::string::npos) continue;
    out.push_back(std::move(*decoded));
  }
  return out;
}

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With <=, an empty text still gives one empty line, which paths_from_uris skips.
  while (start <= uri_list.size()) {
    auto end = uri_list.find('\n', start);
    if (end == std::string_view::npos) end = uri_list.size();
    lines.emplace_back(uri_list.substr(start, end - start));
    start = end + 1;
  }
  return paths_from_uris(lines);
}

void DropTracker::start(std::uintptr_t drag) {
  // A repeated id keeps its state, so delivered_ goes on blocking a second delivery.
  if (drag == drag_) return;
  drag_ = drag;
  paths_.clear();
  have_data_ = dropped_ = delivered_ = false;
}

std::optional<std::vector<std::string>> DropTracker::data(std::uintptr_t drag, std::vector<std::string> paths) {
  start(drag);
  if (delivered_) return std::nullopt;
  paths_ = std::move(paths);
  have_data_ = true;
  if (!dropped_) return std::nullopt;
  delivered_ = true;
  return paths_;
}

std::optional<std::vector<std::string>> DropTracker::drop(std::uintptr_t drag) {
  start(drag);
  if (delivered_) return std::nullopt;
  dropped_ = true;
  if (!have_data_) return std::nullopt;
  delivered_ = true;
  return paths_;
}

}  // namespace velto::shell
