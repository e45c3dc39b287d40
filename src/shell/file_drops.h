// Files dropped on a window from the desktop: the dropped URI list read as local paths,
// and the bookkeeping that hands each drop to the page once. The web view asks for the
// drag's data while the pointer moves (its page sees the DOM drag events) and the drop
// may come before or after that data, so a drop is delivered when both are there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::shell {

// The local file paths of a text/uri-list (RFC 2483): "file:" URIs with an empty or
// "localhost" host, percent-decoded; comments, other schemes, other hosts and malformed
// escapes are left out.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);
std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris);

// One window's drags, each known by an opaque id (the drag context).
class DropTracker {
 public:
  // The drag's URIs arrived (as often as the view asks); answers the paths to deliver when
  // the drop already happened and waited for them.
  std::optional<std::vector<std::string>> data(std::uintptr_t drag, std::vector<std::string> paths);
  // The drop happened; answers the paths to deliver when the data is known, else waits.
  std::optional<std::vector<std::string>> drop(std::uintptr_t drag);

 private:
  std::uintptr_t drag_ = 0;
  std::vector<std::string> paths_;
  bool have_data_ = false;
  bool dropped_ = false;
  bool delivered_ = false;
  void start(std::uintptr_t drag);
};

}  // namespace velto::shell
