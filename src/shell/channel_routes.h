// Per-call channels: a page names a channel "__CHANNEL__:<n>" with n counted per page;
// the host gives each a process-wide id and remembers which window and page id it
// stands for. A route lives as long as its call: it is dropped when the call has
// answered (its last message is out by then) or when its window closes.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velto::shell {

class ChannelRoutes {
 public:
  struct Route {
    std::string window;
    std::uint64_t page_id = 0;
    bool operator==(const Route&) const = default;
  };

  // Replaces each channel argument of `command` (an argument of the channel kind in the
  // command table) that is "__CHANNEL__:<n>" with one naming a new process-wide id routed
  // to `window`; returns the ids given. Every other value stays as sent: a note's text
  // that happens to read "__CHANNEL__:12" is the user's, not a channel.
  std::vector<std::uint64_t> rewrite(std::string_view window, std::string_view command, json::Json& args);
  std::optional<Route> find(std::uint64_t id) const;
  void drop(const std::vector<std::uint64_t>& ids);
  void drop_window(std::string_view window);
  std::size_t size() const;

 private:
  mutable std::mutex mu_;
  std::map<std::uint64_t, Route> routes_;
  std::uint64_t next_ = 1;
};

}  // namespace velto::shell
