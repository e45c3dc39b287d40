/*
 * Finds which vault paths git's ignore rules cover and drops them from entry lists, path lists and
 * folder trees. Paths are brought to one vault-relative form, sent to a single git check-ignore
 * process as a batch, and looked up in the set built from its answer. That lookup works only
 * because questions and answers go through the same normalization. Git is not started for a vault
 * without a .gitignore file, and if git fails, nothing counts as ignored, so the lists come back
 * whole.
 */
#include "vault/index/ignored.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "core/process.h"
#include "core/text.h"
#include "core/walk.h"
#include "git/runner.h"

namespace velto::vault {
namespace {

// Only .gitignore files count: rules kept elsewhere, such as .git/info/exclude, do not lead to a
// query on their own. The vault's own top file is tested first because that spares the walk.
bool vault_has_ignore_file(const std::string& vault) {
  struct stat st{};
  if (::stat((vault + "/.gitignore").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  // Below the vault: links are not followed, ".git" is not entered, 64 levels at most; a
  // folder is looked at whole before the folders inside it.
  static const fs::WalkOptions kIgnoreFiles{
      .skip_folders = {".git"}, .max_depth = 64, .order = fs::WalkOrder::FolderByFolder};
  return !fs::walk(vault, kIgnoreFiles, [](const fs::WalkEntry& e) {
    return e.kind == fs::WalkKind::File && e.name == ".gitignore" ? fs::WalkStep::Stop : fs::WalkStep::Continue;
  });
}

std::string strip_trailing_slashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

// Backslashes become slashes first, so that ".\notes\a.md/" turns into "./notes/a.md/" and then
// "notes/a.md". Input such as "/" or "./" ends up empty, which callers treat as no path.
std::string normalize_relative_path(std::string_view p) {
  std::string s = text::replace_all(std::string(p), "\\", "/");
  while (text::starts_with(s, "./")) s.erase(0, 2);
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] == '/') ++a;
  while (b > a && s[b - 1] == '/') --b;
  return s.substr(a, b - a);
}

// Compares whole components as text, so "/V2/a.md" is not inside "/V", while "/V/./notes//a.md"
// gives "notes/a.md". Links and ".." are not resolved. The vault folder itself gives nullopt, as
// does a path outside it.
std::optional<std::string> relative_path(const std::string& vault, const std::string& path) {
  auto v = text::split(strip_trailing_slashes(vault), '/');
  auto p = text::split(path, '/');
  auto clean = [](std::vector<std::string> parts) {
    std::vector<std::string> out;
    // The empty first component stays, since it tells the absolute "/a" from the relative "a".
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (!(parts[i].empty() && i > 0) && parts[i] != ".") out.push_back(parts[i]);
    return out;
  };
  v = clean(v);
  p = clean(p);
  // The size test must come first: std::equal reads v.size() components from p.
  if (p.size() < v.size() || !std::equal(v.begin(), v.end(), p.begin())) return std::nullopt;
  std::string rest;
  for (std::size_t i = v.size(); i < p.size(); ++i) rest += (rest.empty() ? "" : "/") + p[i];
  auto n = normalize_relative_path(text::utf8_lossy(rest));
  if (n.empty()) return std::nullopt;
  return n;
}

namespace {
// The paths of the list that check-ignore reports, asked without looking for ignore files first.
std::unordered_set<std::string> ignored_among(const std::string& vault, const std::vector<std::string>& relative) {
  std::unordered_set<std::string> out;
  if (relative.empty()) return out;
  // The set asks about a repeated name only once.
  std::set<std::string> queries;
  for (const auto& r : relative)
    if (auto n = normalize_relative_path(r); !n.empty()) queries.insert(n);
  if (queries.empty()) return out;
  std::string input;
  for (const auto& q : queries) input += q + '\0';
  // Plain git from this process's PATH, with NUL-separated names so that no answer
  // comes back quoted, and no repository setting that could start a program.
  auto spec = git::plain_git_command({"check-ignore", "--no-index", "--stdin", "-z"});
  // Git resolves the relative names against this folder, which also works when the vault lies
  // below the repository's top. With --no-index, tracked files that match a rule are reported too.
  spec.cwd = vault;
  spec.stdin_data = std::move(input);
  process::Result r;
  try {
    r = process::run(spec);
  } catch (const std::exception&) {
    return out;
  }
  // Exit code 1 is check-ignore's normal answer for "none of these is ignored"; higher codes are
  // real failures, for example outside a repository.
  if (r.signal != 0 || (r.exit_code != 0 && r.exit_code != 1)) return out;
  std::string text = text::utf8_lossy(r.out);
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\0', pos);
    if (end == std::string::npos) end = text.size();
    auto n = normalize_relative_path(std::string_view(text).substr(pos, end - pos));
    if (!n.empty()) out.insert(n);
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::unordered_set<std::string> ignored_relative_paths(const std::string& vault, const std::vector<std::string>& relative) {
  if (relative.empty() || !vault_has_ignore_file(vault)) return {};
  return ignored_among(vault, relative);
}

bool path_or_parent_is_ignored(const std::string& rel, const std::unordered_set<std::string>& ignored) {
  if (ignored.count(rel)) return true;
  for (std::size_t i = rel.find('/'); i != std::string::npos; i = rel.find('/', i + 1))
    if (ignored.count(rel.substr(0, i))) return true;
  return false;
}

// Returns one flag per path, in the same order, with 1 for ignored. Paths outside the vault keep
// 0.
std::vector<char> gitignored_flags(const std::string& vault, const std::vector<std::string>& paths, bool hide) {
  std::vector<char> flags(paths.size(), 0);
  // Without an ignore file nothing is ignored, and the paths need not be looked at.
  if (!hide || paths.empty() || !vault_has_ignore_file(vault)) return flags;
  std::vector<std::optional<std::string>> rels;
  std::vector<std::string> queries;
  rels.reserve(paths.size());
  for (const auto& p : paths) {
    rels.push_back(relative_path(vault, p));
    if (rels.back()) queries.push_back(*rels.back());
  }
  auto ignored = ignored_among(vault, queries);
  if (ignored.empty()) return flags;
  // Indexes rels, not queries: queries skips paths without a relative form, so its positions can
  // differ from those in paths.
  for (std::size_t i = 0; i < paths.size(); ++i) flags[i] = rels[i] && ignored.count(*rels[i]);
  return flags;
}

std::vector<VaultEntry> filter_gitignored_entries(const std::string& vault, std::vector<VaultEntry> entries, bool hide) {
  if (!hide || entries.empty()) return entries;
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  for (const auto& e : entries) paths.push_back(e.path);
  auto flags = gitignored_flags(vault, paths, hide);
  if (std::find(flags.begin(), flags.end(), 1) == flags.end()) return entries;
  std::vector<VaultEntry> out;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!flags[i]) out.push_back(std::move(entries[i]));
  return out;
}

// Needs no early return of its own, because the flags are all 0 when hide is false.
std::vector<std::string> filter_gitignored_paths(const std::string& vault, std::vector<std::string> paths, bool hide) {
  auto flags = gitignored_flags(vault, paths, hide);
  if (std::find(flags.begin(), flags.end(), 1) == flags.end()) return paths;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!flags[i]) out.push_back(std::move(paths[i]));
  return out;
}

namespace {
// Gathers the whole tree, parents before children, so that one git process answers for every
// folder.
void collect_folder_queries(const std::vector<FolderNode>& trees, std::vector<std::string>& out) {
  for (const auto& n : trees) {
    if (auto p = normalize_relative_path(n.path); !p.empty()) out.push_back(p);
    collect_folder_queries(n.children, out);
  }
}
// An ignored folder goes with its whole subtree; the children of a kept folder are pruned in turn.
std::vector<FolderNode> prune(std::vector<FolderNode> trees, const std::unordered_set<std::string>& ignored) {
  std::vector<FolderNode> out;
  for (auto& n : trees) {
    if (path_or_parent_is_ignored(normalize_relative_path(n.path), ignored)) continue;
    n.children = prune(std::move(n.children), ignored);
    out.push_back(std::move(n));
  }
  return out;
}
}  // namespace

// Node paths must already be relative to the vault, as they are normalized but not passed through
// relative_path.
std::vector<FolderNode> filter_gitignored_folders(const std::string& vault, std::vector<FolderNode> trees, bool hide) {
  if (!hide || trees.empty()) return trees;
  std::vector<std::string> queries;
  collect_folder_queries(trees, queries);
  auto ignored = ignored_relative_paths(vault, queries);
  if (ignored.empty()) return trees;
  return prune(std::move(trees), ignored);
}

}  // namespace velto::vault
