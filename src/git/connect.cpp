/*
 * Connects a vault to its first remote: git_add_remote checks the local state and the URL, adds
 * "origin", primes credentials and hands over to finish_remote_connection, which fetches, compares
 * histories and pushes with tracking. Local command failures are thrown as CommandError, while
 * outcomes the user can act on come back as a status with a message. Whatever status other than
 * "connected" follows the adding of the remote, the remotes are removed again.
 */
#include "git/connect.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "git/clone.h"
#include "git/internal/util.h"
#include "git/repo.h"

namespace velto::git::connect {
namespace {

// Runs git; the start failure becomes "Failed to run git {}: {}".
process::Result git_output(const std::string& vault, const std::vector<std::string>& args,
                           const internal::RunOptions& options = {}) {
  try {
    return internal::run(vault, args, options);
  } catch (const process::SpawnError& e) {
    // Only the subcommand is named, so the arguments cannot put a URL into the message; args must
    // not be empty.
    fail("Failed to run git {}: {}", args.front(), internal::spawn_text(e));
  }
}

std::string command_error(const std::string& label, const std::string& err) {
  return fmt::format("{} failed: {}", label, internal::trimmed(err));
}

std::vector<std::string> nonempty_lines(const std::string& out) {
  std::vector<std::string> v;
  for (const auto& l : internal::lines(text::trim(out))) {
    auto t = text::trim(l);
    if (!t.empty()) v.push_back(t);
  }
  return v;
}

GitAddRemoteResult timeout_result() {
  return {"network_error",
          fmt::format("Could not reach that remote: it did not answer within {} seconds. Check your connection and "
                      "repository URL, then try again.",
                      internal::network_timeout_seconds())};
}

}  // namespace

std::vector<std::string> list_remotes(const std::string& vault) {
  auto r = git_output(vault, {"remote"});
  if (!r.success()) throw CommandError(command_error("git remote", r.err));
  return nonempty_lines(text::utf8_lossy(r.out));
}

void disconnect_all_remotes(const std::string& vault) {
  // The names are collected before the first removal. A removal that fails stops the loop, and
  // remotes already removed stay removed.
  for (const auto& name : list_remotes(vault)) {
    auto r = git_output(vault, {"remote", "remove", name});
    if (!r.success()) throw CommandError(internal::trimmed(r.err));
  }
  // Git reports an error here when the branch has no upstream, which is an acceptable end state,
  // so neither the exit status nor a failed start matters.
  try {
    (void)internal::run(vault, {"branch", "--unset-upstream"});
  } catch (const process::SpawnError&) {
  }
}

GitAddRemoteResult classify_connect_error(const std::string& text_in) {
  auto e = internal::unicode_lower(text_in);
  auto any = [&](std::initializer_list<const char*> parts) {
    for (auto p : parts)
      if (e.find(p) != std::string::npos) return true;
    return false;
  };
  // Authentication is tested before the network because one message can match both: "unable to
  // access '...': The requested URL returned error: 403" must give auth_error, though "unable to
  // access" is also in the network list.
  if (any({"authentication failed", "could not read username", "permission denied",
           "the requested url returned error: 403", "invalid credentials", "repository not found"}))
    return {"auth_error",
            "Could not connect to that remote because git reported an authentication error. Check your credentials "
            "and try again."};
  if (any({"could not resolve host", "unable to access", "connection refused", "network is unreachable", "timed out",
           "couldn't connect"}))
    return {"network_error", "Could not reach that remote. Check your connection and repository URL, then try again."};
  std::string detail;
  // Searches the original text, not the lowered copy, so the user sees git's own spelling. Only
  // the first line with content is shown.
  for (const auto& l : internal::lines(text_in)) {
    auto t = text::trim(l);
    if (!t.empty()) {
      detail = t;
      break;
    }
  }
  if (detail.empty()) detail = "git reported an unknown error";
  while (text::starts_with(detail, "fatal:")) detail = text::trim(detail.substr(6));
  return {"error", "Could not connect that remote: " + internal::redact_credentials(detail)};
}

// Reports each failure as a result, including a failed start, so that git_add_remote still reaches
// its rollback.
GitAddRemoteResult push_with_tracking(const std::string& vault, const std::string& branch,
                                      const std::string& success_message) {
  process::Result r;
  try {
    // "-u" records the upstream as part of the push, so tracking is set only once the remote has
    // the branch.
    r = internal::run(vault, {"push", "-u", "origin", "--", branch}, internal::network_run());
  } catch (const process::SpawnError& e) {
    return classify_connect_error(fmt::format("Failed to run git push: {}", internal::spawn_text(e)));
  }
  if (r.timed_out) return timeout_result();
  if (r.success()) return {"connected", success_message};
  return classify_connect_error(internal::trimmed(r.err));
}

GitAddRemoteResult finish_remote_connection(const std::string& vault, const RemoteConnection& c) {
  process::Result fetch;
  try {
    // "--prune" drops tracking refs for branches the remote no longer has; the checks below treat
    // these refs as the remote's branch list.
    fetch = internal::run(vault, {"fetch", "origin", "--prune"}, internal::network_run());
  } catch (const process::SpawnError& e) {
    return classify_connect_error(fmt::format("Failed to run git fetch: {}", internal::spawn_text(e)));
  }
  if (fetch.timed_out) return timeout_result();
  if (!fetch.success()) return classify_connect_error(internal::trimmed(fetch.err));

  process::Result refs;
  try {
    refs = internal::run(vault, {"for-each-ref", "--format=%(refname:short)", "refs/remotes/origin"});
  } catch (const process::SpawnError& e) {
    return {"error", fmt::format("Failed to run git for-each-ref: {}", internal::spawn_text(e))};
  }
  if (!refs.success()) return {"error", command_error("git for-each-ref", refs.err)};
  std::vector<std::string> branches;
  for (auto& b : nonempty_lines(text::utf8_lossy(refs.out)))
    if (b != "origin/HEAD") branches.push_back(b);

  // No branches means an empty remote: there is no history to compare, so the push can go ahead.
  if (branches.empty())
    return push_with_tracking(
        vault, c.branch,
        fmt::format("Remote connected. Velto pushed your local commits and is now tracking {}.", c.upstream));
  if (std::find(branches.begin(), branches.end(), c.upstream) == branches.end())
    return {"incompatible_history",
            fmt::format("This repository already has git branches, but not '{}'. Use an empty repository or one "
                        "created from this vault.",
                        c.branch)};
  try {
    auto mb = internal::run(vault, {"merge-base", "HEAD", c.upstream});
    // Thrown only to reach the catch below: a missing common ancestor and a git that did not start
    // get the same answer.
    if (!mb.success()) throw process::SpawnError("no merge base", {});
  } catch (const process::SpawnError&) {
    return {"incompatible_history",
            "This repository has unrelated history. Use an empty repository or one created from this vault."};
  }
  process::Result counts;
  try {
    // With three dots and "--left-right" git prints the commits only in HEAD, a tab, then those
    // only in the upstream. "3", tab, "0" is pushed; "3", tab, "2" is refused, because the remote
    // has two commits the vault lacks.
    counts = internal::run(vault, {"rev-list", "--left-right", "--count", "HEAD..." + c.upstream});
  } catch (const process::SpawnError& e) {
    return {"error", fmt::format("Failed to run git rev-list: {}", internal::spawn_text(e))};
  }
  if (!counts.success()) return {"error", command_error("git rev-list", counts.err)};
  auto parts = text::split(internal::trimmed(counts.out), '\t');
  std::uint32_t remote_only = parts.size() > 1 ? internal::parse_u32(parts[1]).value_or(0) : 0;
  if (remote_only > 0)
    return {"incompatible_history",
            fmt::format("This repository already has commits on '{}' that are not in this vault. Velto will not "
                        "connect it automatically.",
                        c.branch)};
  return push_with_tracking(vault, c.branch, fmt::format("Remote connected. This vault now tracks {}.", c.upstream));
}

GitAddRemoteResult git_add_remote(const std::string& vault, const std::string& url) {
  if (text::trim(url).empty()) return {"error", "Enter a repository URL before connecting a remote."};
  // The rollback below removes every remote. This check makes that acceptable, since the only one
  // present then is the one added here.
  if (!list_remotes(vault).empty()) return {"already_configured", "This vault already has a remote configured."};
  ensure_author_config(vault);
  auto branch_run = git_output(vault, {"branch", "--show-current"});
  if (!branch_run.success()) throw CommandError(command_error("git branch --show-current", branch_run.err));
  auto branch = internal::trimmed(branch_run.out);
  // Git prints nothing when HEAD is detached, and without a branch there is no upstream name to
  // compare or push to.
  if (branch.empty()) return {"error", "Velto could not determine the current branch for this vault."};
  auto connection = RemoteConnection::make(branch);
  std::string validated;
  // A bad URL is the user's to correct, so the exception becomes a result; nothing has been added
  // yet.
  try {
    validated = validate_remote_url(url);
  } catch (const CommandError& e) {
    return {"error", e.what()};
  }
  auto add = git_output(vault, {"remote", "add", "--", "origin", validated});
  if (!add.success()) throw CommandError(internal::redact_credentials(internal::trimmed(add.err)));
  // Comes before the fetch, so the helpers are asked for credentials ahead of the first contact
  // with the remote.
  credentials::request_remote_credentials(vault, validated);
  auto result = finish_remote_connection(vault, connection);
  if (result.status != "connected") {
    // A failure of the rollback is swallowed so that the caller still learns why the connection
    // failed.
    try {
      disconnect_all_remotes(vault);
    } catch (const CommandError&) {
    }
  }
  return result;
}

}  // namespace velto::git::connect
