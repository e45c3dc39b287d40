/*
 * Swaps the channel names in a command's arguments for process-wide ids and keeps the table that
 * leads from each id back to its window and page id. rewrite adds entries, find reads them, and
 * drop and drop_window take them out. One mutex guards both the table and the counter, so two
 * calls at once cannot be given the same id.
 */
#include "shell/channel_routes.h"

#include <algorithm>

#include "core/text.h"
#include "lib/dispatcher.h"

namespace velto::shell {
namespace {

constexpr std::string_view kPrefix = "__CHANNEL__:";

// The page id of "__CHANNEL__:<digits>" (at most 15 digits, so it fits); else nothing.
std::optional<std::uint64_t> page_channel(std::string_view s) {
  if (!text::starts_with(s, kPrefix)) return std::nullopt;
  auto digits = s.substr(kPrefix.size());
  if (digits.empty() || digits.size() > 15) return std::nullopt;
  // stoull alone would take a sign or leading spaces and stop at the first other character,
  // reading "9a" as 9, so every character is checked first.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::stoull(std::string(digits));
}

}  // namespace

std::vector<std::uint64_t> ChannelRoutes::rewrite(std::string_view window, std::string_view command,
                                                  json::Json& args) {
  std::vector<std::uint64_t> given;
  const lib::CommandSpec* spec = lib::find_command(command);
  if (!spec || !args.is_object()) return given;
  std::lock_guard<std::mutex> l(mu_);
  for (const auto& arg : spec->args) {
    if (arg.type != lib::ArgType::Channel) continue;
    auto it = args.find(std::string(arg.key));
    if (it == args.end() || !it->is_string()) continue;
    auto& value = *it;
    auto page_id = page_channel(value.get_ref<const std::string&>());
    if (!page_id) continue;
    // Ids are not reused after a drop, so a late message cannot reach a newer call's route. On a
    // fresh table "__CHANNEL__:7" from "main" stores 1 -> {"main", 7} and the argument becomes
    // "__CHANNEL__:1".
    std::uint64_t id = next_++;
    routes_[id] = {std::string(window), *page_id};
    value = std::string(kPrefix) + std::to_string(id);
    given.push_back(id);
  }
  return given;
}

std::optional<ChannelRoutes::Route> ChannelRoutes::find(std::uint64_t id) const {
  std::lock_guard<std::mutex> l(mu_);
  auto it = routes_.find(id);
  if (it == routes_.end()) return std::nullopt;
  // The route is copied while the lock is held, so it stays valid if another thread drops the
  // entry.
  return it->second;
}

void ChannelRoutes::drop(const std::vector<std::uint64_t>& ids) {
  std::lock_guard<std::mutex> l(mu_);
  for (auto id : ids) routes_.erase(id);
}

void ChannelRoutes::drop_window(std::string_view window) {
  std::lock_guard<std::mutex> l(mu_);
  std::erase_if(routes_, [&](const auto& r) { return r.second.window == window; });
}

std::size_t ChannelRoutes::size() const {
  std::lock_guard<std::mutex> l(mu_);
  return routes_.size();
}

}  // namespace velto::shell
