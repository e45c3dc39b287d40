#include "shell/bulk_replies.h"

#include <fmt/format.h>

namespace velto::shell {

BulkReplies::BulkReplies(std::function<std::uint64_t()> random, std::function<Clock::time_point()> now)
    : random_(std::move(random)), now_(std::move(now)) {}

std::string BulkReplies::put(std::string_view window, std::string text) {
  std::uint64_t high = random_();
  std::uint64_t low = random_();
  std::string token = fmt::format("{:016x}{:016x}", high, low);
  auto now = now_();
  std::lock_guard lock(mu_);
  drop_expired(now);
  kept_[token] = Kept{std::string(window), std::move(text), now};
  return token;
}

std::optional<std::string> BulkReplies::take(std::string_view window, std::string_view path) {
  if (!path.starts_with(kPathPrefix)) return std::nullopt;
  std::string_view token = path.substr(kPathPrefix.size());
  auto now = now_();
  std::lock_guard lock(mu_);
  drop_expired(now);
  auto it = kept_.find(token);
  if (it == kept_.end() || it->second.window != window) return std::nullopt;
  std::string text = std::move(it->second.text);
  kept_.erase(it);
  return text;
}

void BulkReplies::drop_window(std::string_view window) {
  std::lock_guard lock(mu_);
  std::erase_if(kept_, [&](const auto& kv) { return kv.second.window == window; });
}

std::size_t BulkReplies::size() const {
  std::lock_guard lock(mu_);
  return kept_.size();
}

void BulkReplies::drop_expired(Clock::time_point now) {
  std::erase_if(kept_, [&](const auto& kv) { return now - kv.second.at > kKeepFor; });
}

}  // namespace velto::shell
