/*
 * Produces diffs and the recent commits of one file in a vault. Each query first turns the file
 * path into a vault-relative one with relative_to_vault, which throws for a path outside the
 * vault, and passes the result to git. Where git has no diff to give, for an untracked file or a
 * first commit, new_file_diff writes one from the content.
 */
#include "git/history.h"

#include <filesystem>
#include <sys/stat.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "core/time.h"
#include "git/internal/nul_tokens.h"
#include "git/internal/util.h"

namespace velto::git {
namespace stdfs = std::filesystem;

json::Json to_json(const GitCommit& c) {
  json::Json j = json::Json::object();
  j["hash"] = c.hash;
  j["shortHash"] = c.short_hash;
  j["message"] = c.message;
  j["author"] = c.author;
  j["date"] = c.date;
  return j;
}

namespace history {
namespace {

// Compares whole path components, so "/vault2/a.md" does not count as inside "/vault".
bool has_prefix(const stdfs::path& path, const stdfs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q) {
    if (q->empty()) continue;  // the trailing "" of "/vault/"
    if (p == path.end() || *p != *q) return false;
    ++p;
  }
  return true;
}

// Throws only when git cannot start. A non-zero exit comes back to the caller, and the diff
// functions below rely on that when they go by the output.
process::Result run_or_fail(const std::string& vault, const std::vector<std::string>& args, const char* label) {
  try {
    return internal::run(vault, args);
  } catch (const process::SpawnError& e) {
    fail("Failed to run git {}: {}", label, internal::spawn_text(e));
  }
}

}  // namespace

// Content with the lines "a" and "b" gives the header "@@ -0,0 +1,2 @@" followed by "+a" and "+b",
// with no line feed at the end.
std::string new_file_diff(const std::string& rel, const std::string& content) {
  auto ls = internal::lines(content);
  std::string out = "diff --git a/" + rel + " b/" + rel + "\nnew file\n--- /dev/null\n+++ b/" + rel + "\n@@ -0,0 +1," +
                    std::to_string(ls.size()) + " @@\n";
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (i) out += '\n';
    out += '+';
    out += ls[i];
  }
  return out;
}

std::string relative_to_vault(const std::string& vault, const std::string& file) {
  // Normalised first, so that "vault/../elsewhere" does not pass as inside the vault.
  auto nfile = stdfs::path(file).lexically_normal();
  auto nvault = stdfs::path(vault).lexically_normal();
  // Both spellings must pass: "/vault/../x" fails once normalised, and "/other/../vault/a" fails
  // as written.
  if (!has_prefix(nfile, nvault) || !has_prefix(stdfs::path(file), stdfs::path(vault)))
    fail("File {} is not inside vault {}", file, vault);
  auto rel = nfile.lexically_relative(nvault);
  // "." is the vault folder itself, which is not a file in it.
  if (rel.empty() || rel == "." || *rel.begin() == "..") fail("File {} is not inside vault {}", file, vault);
  auto s = rel.string();
  if (!text::is_valid_utf8(s)) fail("Invalid UTF-8 in path");
  return s;
}

std::string get_file_diff(const std::string& vault, const std::string& file) {
  auto rel = relative_to_vault(vault, file);
  auto spec = internal::literal(rel);
  auto unstaged = run_or_fail(vault, {"diff", "--", spec}, "diff");
  if (auto out = text::utf8_lossy(unstaged.out); !out.empty()) return out;
  auto staged = run_or_fail(vault, {"diff", "--cached", "--", spec}, "diff --cached");
  if (auto out = text::utf8_lossy(staged.out); !out.empty()) return out;
  auto st = run_or_fail(vault, {"status", "--porcelain", "--", spec}, "status");
  if (!text::starts_with(text::utf8_lossy(st.out), "??")) return "";
  // The untracked file is read only when it really lies inside the vault: a symbolic link
  // (or a link in a parent folder) that leads elsewhere is refused.
  std::error_code ec;
  auto cvault = stdfs::canonical(vault, ec);
  // The second lookup is skipped after a failed first one, because it would reset ec and hide that
  // failure.
  auto cfile = ec ? stdfs::path() : stdfs::canonical(stdfs::path(vault) / rel, ec);
  if (ec || !has_prefix(cfile, cvault) || cfile == cvault) fail("File {} is not inside vault {}", file, vault);
  if (!stdfs::is_regular_file(cfile, ec)) fail("Failed to read file: not a regular file");
  auto content = fs::read_file(cfile.string(), ec);
  if (ec) fail("Failed to read file: {}", fs::error_text(ec));
  if (!text::is_valid_utf8(content)) fail("Failed to read file: stream did not contain valid UTF-8");
  return new_file_diff(rel, content);
}

std::vector<GitCommit> get_file_history(const std::string& vault, const std::string& file) {
  auto rel = relative_to_vault(vault, file);
  std::vector<GitCommit> commits;
  internal::NulTokens tokens([&](std::string_view rec) {
    // hash \x1f short \x1f author \x1f date \x1f subject; the subject comes last and keeps
    // any further separator.
    std::vector<std::string> p;
    std::size_t start = 0;
    // Cuts off four fields and leaves "start" at the subject, which is taken whole later. A record
    // with fewer than four separators is dropped.
    while (p.size() < 4) {
      auto sep = rec.find('\x1f', start);
      if (sep == std::string_view::npos) return;
      p.emplace_back(rec.substr(start, sep - start));
      start = sep + 1;
    }
    auto hash = text::trim(p[0]);
    if (hash.empty()) return;
    // The subject goes before the author here, although git prints it last. A date that cannot be
    // parsed becomes 0.
    commits.push_back(
        GitCommit{hash, p[1], std::string(rec.substr(start)), p[2], time::parse_rfc3339(p[3]).value_or(0)});
  });
  internal::RunOptions opts;
  opts.on_stdout_line = [&](std::string_view l) { tokens.line(l); };
  if (!internal::run_log(vault, {"log", "-z", "--format=%H%x1f%h%x1f%an%x1f%aI%x1f%s", "-n", "20", "--", internal::literal(rel)},
                         opts))
    return {};
  tokens.finish();
  return commits;
}

std::string get_file_diff_at_commit(const std::string& vault, const std::string& file, const std::string& commit) {
  auto rel = relative_to_vault(vault, file);
  // "--end-of-options" keeps a commit argument that starts with "-" from being read as an option.
  auto d = run_or_fail(vault, {"diff", "--end-of-options", commit + "^", commit, "--", internal::literal(rel)}, "diff");
  if (auto out = text::utf8_lossy(d.out); !out.empty()) return out;
  // A first commit has no parent, so "commit^" fails and the diff is empty; the file as stored in
  // the commit is then shown as new. This form takes a plain path, hence rel without literal().
  auto s = run_or_fail(vault, {"show", "--end-of-options", commit + ":" + rel}, "show");
  if (!s.success()) return "";
  return new_file_diff(rel, text::utf8_lossy(s.out));
}

}  // namespace history
}  // namespace velto::git
