/*
 * Turns a vault folder into a list of entries, newest first, and builds the folder tree shown
 * beside it. Both scan entry points run scan_with_dates: it finishes pending renames, walks the
 * vault, parses the files in parallel into slots matching the walk's list, then sorts positions
 * and moves the entries to match. The slots tie a path, its entry, its parsed flag and its error
 * together by index, so nothing may be reordered before the git dates are applied. Reloads and
 * changed-file parsing share the same dispatch by extension but skip the walk.
 */
#include "vault/index/scan.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <future>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>

#include "core/error.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/parallel.h"
#include "core/walk.h"
#include "core/text.h"
#include "core/yaml.h"
#include "vault/model/file_metadata.h"
#include "git/repo.h"
#include "vault/edit/rename_transaction.h"

namespace velto::vault {
namespace {

constexpr const char* kLog = "velto_lib::vault";
// A temporary file no writer holds and untouched this long is a crash's leftover.
constexpr std::chrono::seconds kAbandonedTempAge{600};

const std::unordered_set<std::string>& text_extensions() {
  static const std::unordered_set<std::string> s = {
      "yml", "yaml", "json", "txt", "toml", "csv", "xml", "html", "htm", "css", "scss", "less", "ts",
      "tsx", "js", "jsx", "py", "rs", "sh", "bash", "zsh", "fish", "rb", "go", "java", "kt", "c",
      "cpp", "h", "hpp", "swift", "lua", "sql", "graphql", "env", "ini", "cfg", "conf", "properties",
      "makefile", "dockerfile", "gitignore", "editorconfig", "mdx", "svelte", "vue", "astro", "tf", "hcl",
      "nix", "zig", "hs", "ml", "ex", "exs", "erl", "clj", "lisp", "el", "vim", "r", "jl", "ps1", "bat", "cmd"};
  return s;
}
const std::unordered_set<std::string>& text_names() {
  static const std::unordered_set<std::string> s = {".env", "gemfile", "makefile", "rakefile", "procfile",
                                                    "brewfile", "dockerfile", ".gitignore", ".editorconfig",
                                                    ".gitattributes"};
  return s;
}

// The extension: after the last ".", when the name holds a "." that is not its first char.
std::optional<std::string> extension_of(const std::string& name) {
  // "a.tar.gz" gives "gz" and ".env.local" gives "local", while ".env" gives nothing. "notes."
  // gives an empty extension, which is not the same as none: callers then do not fall back to the
  // whole name.
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string last_component(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses stat, so a link counts as what it points to: a link to a note is regular, while a FIFO, a
// folder or a dangling link is not.
bool is_regular_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Nothing means git knows no dates for this file, and the entry keeps its file-system dates. The
// key must be the vault-relative path exactly as the scan writes it.
std::optional<GitDates> dates_for(const git::FileDates& dates, const std::string& rel) {
  if (dates.empty()) return std::nullopt;
  auto it = dates.find(rel);
  if (it == dates.end()) return std::nullopt;
  return it->second;
}


}  // namespace

std::string file_kind_for_name(const std::string& filename) {
  if (auto ext = extension_of(filename)) {
    // The bytes are made valid UTF-8 before lower-casing, so "photo.JPG" and "script.PY" are
    // judged like their lower-case forms.
    auto lower = text::unicode_lower(text::utf8_lossy(*ext));
    if (lower == "md" || lower == "markdown") return "markdown";
    if (text_extensions().count(lower)) return "text";
    return "binary";
  }
  // Reached only by names without an extension, such as "Makefile" or ".env". "notes." has an
  // empty one and was already answered as binary above.
  return text_names().count(text::unicode_lower(text::utf8_lossy(filename))) ? "text" : "binary";
}

std::optional<std::string> extract_yml_name(const std::string& path) {
  std::error_code ec;
  auto bytes = fs::read_file(path, ec);
  // Each failure on the way (unreadable file, bad UTF-8, broken YAML, a top level that is not a
  // mapping, a "name" that is not text) gives nothing, so the caller keeps the file name as title.
  if (ec || !text::is_valid_utf8(bytes)) return std::nullopt;
  auto doc = yaml::parse(bytes);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto it = doc->find("name");
  if (it == doc->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

VaultEntry parse_non_md_file(const std::string& path, std::optional<GitDates> dates) {
  VaultEntry e;
  // The raw bytes are kept for the extension checks; what goes into the entry is made valid UTF-8
  // first.
  std::string raw_name = last_component(path);
  e.filename = text::utf8_lossy(raw_name);
  auto meta = read_file_metadata(path);
  e.modified_at = meta.modified;
  e.created_at = meta.created;
  if (dates) apply_git_dates(e, *dates);
  e.file_kind = file_kind_for_name(raw_name);
  e.title = e.filename;
  // The match is exact: "config.yml" may take its title from its content, while "config.YML" keeps
  // its file name, although its kind is still "text".
  if (auto ext = extension_of(raw_name); ext && (*ext == "yaml" || *ext == "yml"))
    if (auto name = extract_yml_name(path)) e.title = *name;
  e.path = text::utf8_lossy(path);
  e.file_size = meta.size;
  e.properties = json::Json::object();
  return e;
}

VaultEntry parse_by_kind(const std::string& path, std::optional<GitDates> dates) {
  auto ext = extension_of(last_component(path));
  // "README.MD" is not parsed as a note, though its kind says "markdown". A folder called "x.md"
  // also falls through and becomes a plain entry, so callers wanting files only must check first.
  if (ext && *ext == "md" && is_regular_file(path)) return parse_md_file(path, dates);
  return parse_non_md_file(path, dates);
}

namespace {

// The dispatch for a file the walk listed: a Markdown note is opened and checked through the
// open file (one statx instead of a stat before and after), every other case as usual.
VaultEntry parse_listed_file(const std::string& path, std::optional<GitDates> dates) {
  auto ext = extension_of(last_component(path));
  if (ext && *ext == "md")
    if (auto e = parse_md_file_if_regular(path, dates)) return std::move(*e);
  // Also the way on for an ".md" path that gave no note above, for instance because it stopped
  // being a regular file after the walk listed it.
  return parse_by_kind(path, dates);
}

}  // namespace

std::vector<ScannedFile> scan_all_files(const std::string& vault, std::vector<std::string>* leftovers) {
  std::vector<ScannedFile> out;
  std::string root = vault;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // Links are followed (a link back into the current path is not), hidden names and the
  // application's own folder are left out; only regular files are listed.
  static const fs::WalkOptions kScan{.follow_links = true, .skip_hidden = true, .skip_folders = {"_velto"}};
  // The same walk seeing hidden names, to gather the temporary files among them.
  static const fs::WalkOptions kScanWithLeftovers{.follow_links = true, .skip_folders = {"_velto"}};
  fs::walk(root, leftovers ? kScanWithLeftovers : kScan, [&](const fs::WalkEntry& e) {
    // The walk with leftovers does not skip hidden names by itself, so this branch has to. Without
    // it, dot-files and the contents of folders such as .git would be listed as vault files.
    if (leftovers && !e.name.empty() && e.name.front() == '.') {
      // Only gathered here; the caller decides on deletion by age and lock. A link is passed over
      // even when its name fits the pattern.
      if (e.kind == fs::WalkKind::File && !e.is_link && fs::is_atomic_temp_name(e.name)) leftovers->push_back(e.path);
      return fs::WalkStep::Skip;
    }
    // The path keeps its raw bytes so that the file can be opened, while the relative form is
    // valid UTF-8 and serves as the key for git dates.
    if (e.kind == fs::WalkKind::File) out.push_back({e.path, text::utf8_lossy(e.relative)});
    return fs::WalkStep::Continue;
  });
  // Entry paths are the vault path as given joined with the relative path.
  if (root != vault)
    for (auto& f : out) f.path = vault + f.relative;
  return out;
}

namespace {

// The scan with git dates given now (`early`) or read meanwhile (`late`): files are then
// parsed with their file-system dates and git's applied once they are known.
std::vector<VaultEntry> scan_with_dates(const std::string& vault, const git::FileDates* early,
                                        std::future<git::FileDates>* late) {
  // With late dates the first parse looks in this empty map, so each file starts with its
  // file-system dates. It is static because a reference to it is held for the whole scan.
  static const git::FileDates kNone;
  const git::FileDates& dates = early ? *early : kNone;
  struct stat st{};
  if (::stat(vault.c_str(), &st) != 0) fail("Vault path does not exist: {}", vault);
  if (!S_ISDIR(st.st_mode)) fail("Vault path is not a directory: {}", vault);
  try {
    // Has to come before the walk, or a note caught halfway through a rename could be missing from
    // the list. A failure is only logged, and the scan goes on with the files as they are.
    recover_pending_rename_transactions(vault);
  } catch (const std::exception& e) {
    log::warn(kLog, "Failed to recover pending rename transactions in {}: {}", vault, e.what());
  }
  // Saves that a crash cut short leave their temporary files beside the notes: kept out
  // of git, and deleted once no writer holds them.
  git::exclude_locally(vault, fs::kAtomicTempPattern);
  std::vector<std::string> leftovers;
  auto files = scan_all_files(vault, &leftovers);
  for (const auto& path : leftovers)
    if (fs::remove_abandoned_temp(path, kAbandonedTempAge))
      log::info(kLog, "Removed a temporary file an interrupted save left: {}", text::utf8_lossy(path));
  // Entries are parsed into their places and then reordered within the same array: a
  // second array of entries would be megabytes of fresh memory on a large vault.
  std::vector<VaultEntry> out(files.size());
  // One char per file and not vector<bool>, whose packed bits would make threads writing
  // neighbouring flags race.
  std::vector<char> parsed(files.size(), 0);
  std::vector<std::string> errors(files.size());
  parallel::parallel_for(files.size(), [&](std::size_t i) {
    try {
      out[i] = parse_listed_file(files[i].path, dates_for(dates, files[i].relative));
      parsed[i] = 1;
    } catch (const std::exception& e) {
      // Caught per file, so one unreadable note costs only its own entry. The text is kept and
      // logged later, from the calling thread and in walk order.
      errors[i] = e.what();
    }
  });
  if (late) {
    // Waits until the dates are read. A future can be read only once, and an exception stored in
    // it leaves the scan from here.
    const git::FileDates known = late->get();
    if (!known.empty())
      parallel::parallel_for(files.size(), [&](std::size_t i) {
        // A failed file's slot holds no usable entry and is dropped below.
        if (!parsed[i]) return;
        if (auto d = dates_for(known, files[i].relative)) apply_git_dates(out[i], *d);
      }, 256);
  }
  // Newest first (stable: the walk's order among equals); files that failed go last and
  // are dropped.
  std::vector<std::size_t> order, dropped;
  order.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (parsed[i]) {
      order.push_back(i);
    } else {
      dropped.push_back(i);
      log::warn(kLog, "Skipping file: {}", errors[i]);
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return newer_first(out[a].modified_at, out[b].modified_at); });
  // Taken before the failed positions are appended, since it marks where the good entries end.
  const std::size_t kept = order.size();
  // permute_in_place needs every position exactly once, so failed files must be in the order too.
  // With five files of which number 2 failed, the order holds the four others sorted, then 2, and
  // the resize cuts off that last slot.
  order.insert(order.end(), dropped.begin(), dropped.end());
  permute_in_place(out, order);
  out.resize(kept);
  return out;
}

}  // namespace

std::vector<VaultEntry> scan_vault(const std::string& vault, const git::FileDates& dates) {
  return scan_with_dates(vault, &dates, nullptr);
}

// Owns the future for the length of the call; the scan reads it through a pointer.
std::vector<VaultEntry> scan_vault_reading_dates(const std::string& vault, std::future<git::FileDates> dates) {
  return scan_with_dates(vault, nullptr, &dates);
}

VaultEntry reload_entry(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) fail("File does not exist: {}", path);
  // Without git dates the entry carries file-system dates only, so they can differ from those the
  // full scan gave the same file.
  return parse_by_kind(path, std::nullopt);
}

std::vector<VaultEntry> parse_changed_entries(const std::string& vault, const std::vector<std::string>& relative,
                                              const git::FileDates& dates) {
  // One slot per requested path keeps the caller's order whichever thread finishes first. A slot
  // left empty (file gone, not regular, or failed to parse) is dropped at the end without a
  // message.
  std::vector<std::optional<VaultEntry>> parsed(relative.size());
  parallel::parallel_for(relative.size(), [&](std::size_t i) {
    std::string path = vault;
    if (path.empty() || path.back() != '/') path += '/';
    path += relative[i];
    try {
      auto ext = extension_of(last_component(path));
      if (ext && *ext == "md")
        if (auto e = parse_md_file_if_regular(path, dates_for(dates, relative[i]))) {
          parsed[i] = std::move(*e);
          return;
        }
      // parse_by_kind would build a plain entry even for a folder or a missing file, so those are
      // turned away here.
      if (!is_regular_file(path)) return;
      parsed[i] = parse_by_kind(path, dates_for(dates, relative[i]));
    } catch (const std::exception&) {
    }
  });
  std::vector<VaultEntry> out;
  for (auto& p : parsed)
    if (p) out.push_back(std::move(*p));
  return out;
}

// Two missing dates compare as equal, and so do two identical ones; std::stable_sort relies on
// this strict order. 5 comes before 3, and 3 before no date.
bool newer_first(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
  if (a && b) return *a > *b;
  return a.has_value() && !b.has_value();
}

void permute_in_place(std::vector<VaultEntry>& entries, const std::vector<std::size_t>& order) {
  // Follows each cycle of the permutation with one entry held aside.
  std::vector<char> placed(entries.size(), 0);
  // For A, B, C and order {2, 0, 1}: A is held, C moves to 0, B moves to 2, then position 1 would
  // take from the start, so the loop ends and A goes there, giving C, A, B. Each entry moves once,
  // and placed keeps a finished cycle from being run again.
  for (std::size_t start = 0; start < entries.size(); ++start) {
    if (placed[start]) continue;
    placed[start] = 1;
    if (order[start] == start) continue;
    VaultEntry held = std::move(entries[start]);
    std::size_t k = start;
    for (std::size_t from = order[k]; from != start; k = from, from = order[k]) {
      entries[k] = std::move(entries[from]);
      placed[from] = 1;
    }
    entries[k] = std::move(held);
  }
}

void sort_entries_newest_first(std::vector<VaultEntry>& entries) {
  // Sorts positions by the keys alone, then moves each entry within the array.
  std::vector<std::optional<std::uint64_t>> keys;
  keys.reserve(entries.size());
  for (const auto& e : entries) keys.push_back(e.modified_at);
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Dates {none, 5, 9, 5} give the order {2, 1, 3, 0}: the two equal dates keep their places
  // relative to each other and the undated entry goes last.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return newer_first(keys[a], keys[b]); });
  permute_in_place(entries, order);
}

namespace {

// Identifies a folder whatever path or link led to it. The device is needed because inode numbers
// are unique only within one file system.
struct DirId {
  dev_t dev;
  ino_t ino;
  bool operator<(const DirId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

std::vector<FolderNode> tree(const std::string& root, const std::string& folder, const std::string& rel,
                             std::set<DirId>& ancestors) {
  std::vector<FolderNode> out;
  DIR* d = ::opendir(folder.c_str());
  // A folder that cannot be opened counts as empty, so the rest of the tree is still built.
  if (!d) return out;
  std::vector<std::pair<std::string, std::string>> dirs;  // (raw name, shown name)
  while (dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    // Follows links, so a link to a folder is listed as a folder.
    if (::stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    std::string shown = text::utf8_lossy(name);
    // Applies at every depth and to the exact spelling: "Projects/type" is left out as well, while
    // "inbox" is kept.
    if (shown.front() == '.' || shown == "type" || shown == "Inbox" || shown == "_velto" || shown == "Recommendations")
      continue;
    dirs.emplace_back(name, shown);
  }
  ::closedir(d);
  // Recursion starts only after the directory is closed, so a deep tree does not hold one open
  // handle per level.
  for (const auto& [name, shown] : dirs) {
    std::string path = folder + "/" + name;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) continue;
    DirId id{st.st_dev, st.st_ino};
    FolderNode n;
    n.name = shown;
    n.path = rel.empty() ? shown : rel + "/" + shown;
    // A folder that is its own ancestor is still listed, but without children, which ends a link
    // loop.
    if (!ancestors.count(id)) {
      ancestors.insert(id);
      n.children = tree(root, path, n.path, ancestors);
      // Only the current path counts as ancestors. Without this, a folder reached through two
      // sibling links would show its children just the first time.
      ancestors.erase(id);
    }
    out.push_back(std::move(n));
  }
  std::vector<std::string> keys;
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) order[i] = i, keys.push_back(text::unicode_lower(out[i].name));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<FolderNode> sorted;
  for (auto i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

}  // namespace

std::vector<FolderNode> build_tree(const std::string& root, const std::string& folder) {
  std::set<DirId> ancestors;
  struct stat st{};
  // The starting folder is an ancestor too, so a link back to it is not expanded.
  if (::stat(folder.c_str(), &st) == 0) ancestors.insert({st.st_dev, st.st_ino});
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  std::string rel;
  if (folder != root) {
    std::string r = root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    // For root "/v" and folder "/v/a/" this gives "a", so a child b gets the path "a/b". The added
    // "/" keeps "/vault" from passing as inside "/v".
    if (text::starts_with(f, r + "/")) rel = text::utf8_lossy(f.substr(r.size() + 1));
  }
  return tree(root, f, rel, ancestors);
}

}  // namespace velto::vault
