#include "git/pulse.h"

#include <sys/stat.h>

#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "git/internal/nul_tokens.h"
#include "git/internal/util.h"
#include "git/options.h"

namespace velto::git::pulse {
namespace {

std::string commit_url(const std::optional<std::string>& base, const std::string& hash) {
  return *base + "/commit/" + hash;
}

// Builds the feed from the NUL-separated log records while git is still writing:
// "\x1e" + hash \x1f short \x1f date \x1f subject, "\n", then status and path tokens.
class PulseParser {
 public:
  explicit PulseParser(std::optional<std::string> base) : base_(std::move(base)) {}

  void token(std::string_view tok) {
    if (!tok.empty() && tok[0] == '\x1e') {
      finish();
      auto nl = tok.find('\n');
      header(tok.substr(1, nl == std::string_view::npos ? std::string_view::npos : nl - 1));
      status_.clear();
      if (nl != std::string_view::npos) status_ = std::string(tok.substr(nl + 1));
      return;
    }
    if (!current_) return;
    if (status_.empty()) {
      status_ = std::string(tok);
      return;
    }
    add_file(status_, tok);
    status_.clear();
  }

  std::vector<PulseCommit> take() {
    finish();
    return std::move(result_);
  }

 private:
  void header(std::string_view h) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (pieces.size() < 3) {
      auto sep = h.find('\x1f', start);
      if (sep == std::string_view::npos) break;
      pieces.emplace_back(h.substr(start, sep - start));
      start = sep + 1;
    }
    if (pieces.size() < 3) return;
    pieces.emplace_back(h.substr(start));
    PulseCommit c;
    c.hash = pieces[0];
    c.short_hash = pieces[1];
    c.date = time::parse_rfc3339(pieces[2]).value_or(0);
    c.message = pieces[3];
    if (base_) c.github_url = commit_url(base_, c.hash);
    current_ = std::move(c);
  }

  void add_file(std::string_view code_raw, std::string_view path_raw) {
    auto code = text::trim(code_raw);
    PulseFile f;
    f.path = text::trim(path_raw);
    if (code == "D") {
      f.status = "deleted";
      ++current_->deleted;
    } else if (code == "A") {
      f.status = "added";
      ++current_->added;
    } else {
      f.status = "modified";
      ++current_->modified;
    }
    f.title = title_from_path(f.path);
    current_->files.push_back(std::move(f));
  }

  void finish() {
    if (current_) result_.push_back(std::move(*current_));
    current_.reset();
  }

  std::optional<std::string> base_;
  std::optional<PulseCommit> current_;
  std::string status_;
  std::vector<PulseCommit> result_;
};

}  // namespace

json::Json to_json(const PulseCommit& c) {
  json::Json j = json::Json::object();
  j["hash"] = c.hash;
  j["shortHash"] = c.short_hash;
  j["message"] = c.message;
  j["date"] = c.date;
  j["githubUrl"] = json::opt(c.github_url);
  json::Json files = json::Json::array();
  for (const auto& f : c.files) {
    json::Json fj = json::Json::object();
    fj["path"] = f.path;
    fj["status"] = f.status;
    fj["title"] = f.title;
    files.push_back(std::move(fj));
  }
  j["files"] = std::move(files);
  j["added"] = c.added;
  j["modified"] = c.modified;
  j["deleted"] = c.deleted;
  return j;
}

json::Json to_json(const LastCommitInfo& c) {
  json::Json j = json::Json::object();
  j["shortHash"] = c.short_hash;
  j["commitUrl"] = json::opt(c.commit_url);
  return j;
}

std::string title_from_path(const std::string& path) {
  auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string title = text::ends_with(name, ".md") ? name.substr(0, name.size() - 3) : path;
  for (auto& ch : title)
    if (ch == '-') ch = ' ';
  return title;
}

std::optional<std::string> github_base_url_from_remote(const std::string& url, const std::string& host) {
  std::optional<std::string> repo;
  const std::string forms[] = {"git@" + host + ":", "https://" + host + "/", "http://" + host + "/",
                               "ssh://git@" + host + "/"};
  for (const auto& prefix : forms) {
    if (text::starts_with(url, prefix)) {
      repo = url.substr(prefix.size());
      break;
    }
  }
  if (!repo) {
    auto marker = "@" + host + "/";
    auto at = url.find(marker);
    if (at == std::string::npos) return std::nullopt;
    repo = url.substr(at + marker.size());
  }
  if (text::ends_with(*repo, ".git")) repo->resize(repo->size() - 4);
  if (repo->find('/') == std::string::npos) return std::nullopt;
  return "https://" + host + "/" + *repo;
}

std::optional<std::string> get_github_base_url(const std::string& vault) {
  try {
    auto r = internal::run(vault, {"remote", "get-url", "origin"});
    if (!r.success()) return std::nullopt;
    return github_base_url_from_remote(internal::trimmed(r.out), git_options().github_host);
  } catch (const process::SpawnError&) {
    return std::nullopt;
  }
}

std::vector<PulseCommit> get_vault_pulse(const std::string& vault, std::uint64_t limit, std::uint64_t skip) {
  struct stat st{};
  if (::stat(paths::join(vault, ".git").c_str(), &st) != 0) fail("Not a git repository");
  // The log is parsed as git writes it; the web address is asked for only when the log
  // succeeded, so each commit's link is filled in afterwards.
  PulseParser parser(std::nullopt);
  internal::NulTokens tokens([&](std::string_view t) { parser.token(t); });
  internal::RunOptions opts;
  opts.on_stdout_line = [&](std::string_view line) { tokens.line(line); };
  // -z and the unit/record separators: subjects, names and paths cannot break the fields.
  if (!internal::run_log(vault,
                         {"log", "-z", "--name-status", "--pretty=format:%x1e%H%x1f%h%x1f%aI%x1f%s", "--diff-filter=ADM",
                          "-n", std::to_string(limit), "--skip", std::to_string(skip), "--", "*.md"},
                         opts))
    return {};
  tokens.finish();
  auto commits = parser.take();
  if (auto base = get_github_base_url(vault))
    for (auto& c : commits) c.github_url = commit_url(base, c.hash);
  return commits;
}

std::optional<LastCommitInfo> get_last_commit_info(const std::string& vault) {
  auto r = internal::run_log(vault, {"log", "-1", "--format=%H%x1f%h"});
  if (!r) return std::nullopt;
  auto out = internal::trimmed(r->out);
  auto sep = out.find('\x1f');
  if (out.empty() || sep == std::string::npos) return std::nullopt;
  LastCommitInfo info;
  info.short_hash = out.substr(sep + 1);
  if (auto base = get_github_base_url(vault)) info.commit_url = commit_url(base, out.substr(0, sep));
  return info;
}

}  // namespace velto::git::pulse
