// Large command answers handed to the page as bytes over the app's own scheme instead of
// through the script-message reply (a JavaScript string made in the host's process and
// copied across, then parsed whole: seconds for a listing of a large vault). The answer
// is kept under a random token for the window that called; only that window's page, of
// the app's own origin, may take it, once, and an answer nobody takes is dropped after a
// while or when its window closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velto::shell {

class BulkReplies {
 public:
  using Clock = std::chrono::steady_clock;
  // Answers at least this long go by the scheme; shorter ones are cheaper as a string.
  static constexpr std::size_t kMinBytes = 1 << 20;
  // An answer not taken within this time is dropped (its page went away meanwhile).
  static constexpr std::chrono::seconds kKeepFor{120};
  // The address path under the app's scheme: "/__reply/<token>".
  static constexpr std::string_view kPathPrefix = "/__reply/";

  // The gzip form of `text` (fast level), for a page that inflates it (bridge.js): the
  // engine moves a scheme's body to the page at a few tens of megabytes a second under
  // load, and a vault's listing compresses to a sixteenth.
  static std::string gzip(std::string_view text);
  static constexpr std::string_view kGzipType = "application/gzip";
  static constexpr std::string_view kJsonType = "application/json; charset=utf-8";
  // The type a kept answer is served with: gzip data starts with its two magic bytes,
  // JSON text never does.
  static std::string_view content_type_of(std::string_view kept);

  explicit BulkReplies(std::function<std::uint64_t()> random, std::function<Clock::time_point()> now = Clock::now);

  // Keeps `text` for `window`; returns its token (32 hex digits, 128 random bits).
  std::string put(std::string_view window, std::string text);
  // The text kept under the token named by `path` ("/__reply/<token>") for `window`, taken
  // out; nothing when the path names no token, the token is unknown, taken or expired, or
  // it was kept for another window (which does not take it away from its own).
  std::optional<std::string> take(std::string_view window, std::string_view path);
  void drop_window(std::string_view window);
  std::size_t size() const;

 private:
  struct Kept {
    std::string window;
    std::string text;
    Clock::time_point at;
  };
  void drop_expired(Clock::time_point now);

  std::function<std::uint64_t()> random_;
  std::function<Clock::time_point()> now_;
  mutable std::mutex mu_;
  std::map<std::string, Kept, std::less<>> kept_;
};

}  // namespace velto::shell
