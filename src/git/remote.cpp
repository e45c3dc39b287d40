#include "git/remote.h"

#include "core/error.h"
#include "core/text.h"
#include "git/conflict.h"
#include "git/internal/util.h"

namespace velto::git::remote {
namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::pair<std::uint32_t, std::uint32_t> left_right_counts(const std::string& out) {
  auto parts = text::split(text::trim(out), '\t');
  auto at = [&](std::size_t i) -> std::uint32_t {
    return i < parts.size() ? internal::parse_u32(parts[i]).value_or(0) : 0;
  };
  return {at(0), at(1)};
}

}  // namespace

json::Json to_json(const GitRemoteStatus& s) {
  json::Json j = json::Json::object();
  j["branch"] = s.branch;
  j["ahead"] = s.ahead;
  j["behind"] = s.behind;
  j["hasRemote"] = s.has_remote;
  return j;
}

json::Json to_json(const GitPullResult& r) {
  json::Json j = json::Json::object();
  j["status"] = r.status;
  j["message"] = r.message;
  j["updatedFiles"] = r.updated_files;
  j["conflictFiles"] = r.conflict_files;
  return j;
}

json::Json to_json(const GitPushResult& r) {
  json::Json j = json::Json::object();
  j["status"] = r.status;
  j["message"] = r.message;
  return j;
}

bool has_remote(const std::string& vault) {
  process::Result r;
  try {
    r = internal::run(vault, {"config", "--get-regexp", "^remote\\..*\\.url$"});
  } catch (const process::SpawnError& e) {
    fail("Failed to inspect git remotes: {}", internal::spawn_text(e));
  }
  if (r.success()) return !internal::trimmed(r.out).empty();
  if (r.exit_code == 1 && r.signal == 0) return false;
  auto err = internal::trimmed(r.err);
  if (err.empty()) fail("Failed to inspect git remotes");
  throw CommandError(err);
}

std::string current_branch(const std::string& vault) {
  process::Result r;
  try {
    r = internal::run(vault, {"branch", "--show-current"});
  } catch (const process::SpawnError& e) {
    fail("Failed to get branch: {}", internal::spawn_text(e));
  }
  return internal::trimmed(r.out);
}

GitRemoteStatus git_remote_status(const std::string& vault) {
  if (!has_remote(vault)) return {current_branch(vault), 0, 0, false};
  try {
    (void)internal::run(vault, {"fetch", "--quiet"}, internal::network_run());
  } catch (const process::SpawnError&) {
  }
  auto branch = current_branch(vault);
  process::Result r;
  try {
    r = internal::run(vault, {"rev-list", "--left-right", "--count", "HEAD...@{upstream}"});
  } catch (const process::SpawnError& e) {
    fail("Failed to run git rev-list: {}", internal::spawn_text(e));
  }
  if (!r.success()) return {branch, 0, 0, true};
  auto [ahead, behind] = left_right_counts(text::utf8_lossy(r.out));
  return {branch, ahead, behind, true};
}

std::vector<std::string> parse_updated_files(const std::string& output) {
  std::vector<std::string> names;
  for (const auto& raw : internal::lines(output)) {
    auto line = text::trim(raw);
    auto bar = line.find('|');
    if (bar == std::string::npos) continue;
    auto name = text::trim(line.substr(0, bar));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

GitPullResult git_pull(const std::string& vault) {
  if (!has_remote(vault)) return {"no_remote", "No remote configured", {}, {}};
  process::Result r;
  try {
    r = internal::run(vault, {"pull", "--no-rebase"}, internal::network_run());
  } catch (const process::SpawnError& e) {
    fail("Failed to run git pull: {}", internal::spawn_text(e));
  }
  auto out = text::utf8_lossy(r.out);
  if (r.timed_out)
    return {"error",
            fmt::format("Pull failed: the remote did not answer within {} seconds. Check your connection and try again.",
                        internal::network_timeout_seconds()),
            {},
            {}};
  if (!r.success()) {
    std::vector<std::string> conflicts;
    try {
      conflicts = conflict::get_conflict_files(vault);
    } catch (const CommandError&) {
    }
    if (!conflicts.empty())
      return {"conflict", fmt::format("Merge conflict in {} file(s)", conflicts.size()), {}, conflicts};
    auto msg = internal::trimmed(r.err);
    if (msg.empty()) msg = text::trim(out);
    return {"error", internal::redact_credentials(msg), {}, {}};
  }
  if (contains(out, "Already up to date") || contains(out, "Already up-to-date"))
    return {"up_to_date", "Already up to date", {}, {}};
  auto names = parse_updated_files(out);
  return {"updated", fmt::format("{} file(s) updated", names.size()), names, {}};
}

GitPushResult classify_push_error(const std::string& stderr_text) {
  auto e = internal::unicode_lower(stderr_text);
  auto any = [&](std::initializer_list<const char*> parts) {
    for (auto p : parts)
      if (contains(e, p)) return true;
    return false;
  };
  if (any({"non-fast-forward", "[rejected]", "fetch first"}) ||
      (contains(e, "failed to push some refs") && contains(e, "updates were rejected")))
    return {"rejected", "Push rejected: remote has new commits. Pull first, then push."};
  if (any({"authentication failed", "could not read username", "permission denied", "403", "invalid credentials"}))
    return {"auth_error", "Push failed: authentication error. Check your credentials."};
  if (any({"could not resolve host", "unable to access", "connection refused", "network is unreachable", "timed out"}))
    return {"network_error", "Push failed: network error. Check your connection and try again."};
  if (any({"no configured push destination", "does not appear to be a git repository", "no such remote",
           "no upstream branch"}))
    return {"no_remote", "No remote configured"};
  std::string detail;
  for (const auto& line : internal::lines(stderr_text)) {
    auto t = text::trim(line);
    if (text::starts_with(t, "hint:")) {
      detail = text::trim(t.substr(5));
      break;
    }
  }
  if (detail.empty()) detail = text::trim(stderr_text);
  return {"error", "Push failed: " + internal::redact_credentials(detail)};
}

GitPushResult git_push(const std::string& vault) {
  if (!has_remote(vault)) return {"no_remote", "No remote configured"};
  process::Result r;
  try {
    r = internal::run(vault, {"push"}, internal::network_run());
  } catch (const process::SpawnError& e) {
    fail("Failed to run git push: {}", internal::spawn_text(e));
  }
  if (r.timed_out)
    return {"network_error",
            fmt::format("Push failed: the remote did not answer within {} seconds. Check your connection and try again.",
                        internal::network_timeout_seconds())};
  if (r.success()) return {"ok", "Pushed to remote"};
  return classify_push_error(text::utf8_lossy(r.err));
}

}  // namespace velto::git::remote
