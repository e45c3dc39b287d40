#include "vault/index/cache.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <future>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/error.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/parallel.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"
#include "git/dates.h"
#include "git/runner.h"
#include "vault/index/cache_reader.h"
#include "vault/index/ignored.h"
#include "vault/index/scan.h"

namespace velto::vault::cache {
namespace {
using json::Json;

constexpr const char* kLog = "velto_lib::vault::cache";
constexpr const char* kOldCache = ".velto-cache.json";

std::error_code last_error() { return {errno, std::generic_category()}; }

// --- SipHash-1-3 ---
struct Sip {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  std::uint64_t tail = 0;
  std::size_t ntail = 0, length = 0;
  static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void block(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
  void write(std::string_view bytes) {
    length += bytes.size();
    std::size_t i = 0;
    while (ntail && i < bytes.size()) {
      tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i++])) << (8 * ntail);
      if (++ntail == 8) block(tail), tail = 0, ntail = 0;
    }
    for (; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t m = 0;
      for (int k = 0; k < 8; ++k) m |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
      block(m);
    }
    for (; i < bytes.size(); ++i) tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * ntail++);
  }
  std::uint64_t finish() {
    std::uint64_t b = (static_cast<std::uint64_t>(length) << 56) | tail;
    block(b);
    v2 ^= 0xff;
    round(), round(), round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

std::optional<std::string> run_git_text(const std::string& vault, const std::vector<std::string>& args) {
  return git::git_stdout(vault, args);
}

// Splits NUL-separated output.
std::vector<std::string> nul_split(const std::string& out) {
  std::vector<std::string> v;
  std::size_t pos = 0;
  while (pos < out.size()) {
    auto end = out.find('\0', pos);
    if (end == std::string::npos) end = out.size();
    if (end > pos) v.push_back(out.substr(pos, end - pos));
    pos = end + 1;
  }
  return v;
}

bool has_hidden_part(const std::string& p) {
  for (const auto& part : text::split(p, '/'))
    if (!part.empty() && part[0] == '.') return true;
  return false;
}

void append_unique(std::vector<std::string>& list, std::unordered_set<std::string>& seen, const std::string& p) {
  if (has_hidden_part(p)) return;
  if (seen.insert(p).second) list.push_back(p);
}

// Git's answers on the working tree: changed tracked files, and untracked ones.
struct UncommittedOutput {
  std::string status, others;
};

std::optional<UncommittedOutput> run_uncommitted(const std::string& vault) {
  // The two questions are independent: ask them at once.
  auto others_job = std::async(std::launch::async, [&] {
    return run_git_text(vault, {"ls-files", "-z", "--others", "--exclude-standard"});
  });
  auto status = run_git_text(vault, {"status", "--porcelain", "-z", "--untracked-files=no"});
  auto others = others_job.get();
  if (!status || !others) return std::nullopt;
  return UncommittedOutput{std::move(*status), std::move(*others)};
}

std::optional<std::vector<std::string>> uncommitted_paths(const std::optional<UncommittedOutput>& git, const std::string& prefix) {
  if (!git) return std::nullopt;
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  auto add_from_top = [&](const std::string& p) {
    if (prefix.empty()) return append_unique(out, seen, p);
    if (text::starts_with(p, prefix) && p.size() > prefix.size()) append_unique(out, seen, p.substr(prefix.size()));
  };
  auto tokens = nul_split(git->status);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto& t = tokens[i];
    if (t.size() <= 3) continue;
    char x = t[0];
    add_from_top(t.substr(3));
    // A rename or copy is followed by its original path, which changed too.
    if ((x == 'R' || x == 'C') && i + 1 < tokens.size()) add_from_top(tokens[++i]);
  }
  for (const auto& p : nul_split(git->others)) append_unique(out, seen, p);
  return out;
}

bool is_regular(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string with_ext(const std::string& cache_file, const std::string& ext) {
  return cache_file.substr(0, cache_file.size() - 5) + ext;  // ".json" -> ext
}

// --- git dates kept beside the cache, so that a listing reads only new history ---

// Our own file beside the cache (not read by anyone else): a header line, the commit, then
// one "created modified path" record per note, each ended by a NUL byte (paths may hold
// any other byte). Read in one pass without a JSON layer: it is on every listing's path.
constexpr std::string_view kDatesHeader = "velto-git-dates 1\n";

std::optional<std::pair<std::string, git::FileDates>> read_dates_file(const std::string& path) {
  std::error_code ec;
  auto bytes = fs::read_file(path, ec);
  if (ec || !text::starts_with(bytes, kDatesHeader)) return std::nullopt;
  std::string_view rest = std::string_view(bytes).substr(kDatesHeader.size());
  auto nl = rest.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  std::string commit(rest.substr(0, nl));
  rest.remove_prefix(nl + 1);
  git::FileDates d;
  d.reserve(rest.size() / 48);
  while (!rest.empty()) {
    auto end = rest.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view rec = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    std::int64_t created = 0, modified = 0;
    auto r1 = std::from_chars(rec.data(), rec.data() + rec.size(), created);
    if (r1.ec != std::errc() || r1.ptr == rec.data() + rec.size() || *r1.ptr != ' ') return std::nullopt;
    auto r2 = std::from_chars(r1.ptr + 1, rec.data() + rec.size(), modified);
    if (r2.ec != std::errc() || r2.ptr == rec.data() + rec.size() || *r2.ptr != ' ') return std::nullopt;
    d.emplace(std::string(r2.ptr + 1, rec.data() + rec.size()), std::make_pair(created, modified));
  }
  return std::make_pair(std::move(commit), std::move(d));
}

void write_dates_file(const std::string& path, const std::string& commit, const git::FileDates& d) {
  std::string out(kDatesHeader);
  out.reserve(d.size() * 64);
  out += commit;
  out += '\n';
  for (const auto& [k, v] : d) {
    out += std::to_string(v.first);
    out += ' ';
    out += std::to_string(v.second);
    out += ' ';
    out += k;
    out += '\0';
  }
  // A vault's first listing gets here before the cache itself made the folder.
  auto ec = fs::create_dirs(fs::parent(path));
  if (!ec) ec = fs::atomic_write(path, out);
  if (ec) log::warn(kLog, "Failed to store git dates {}: {}", path, fs::error_text(*ec));
}

git::FileDates dates_at(const std::string& vault, const std::string& commit, const std::optional<std::string>& cp) {
  if (!cp) return git::get_all_file_dates(vault);
  std::string file = with_ext(*cp, ".dates");
  auto stored = read_dates_file(file);
  if (stored && stored->first == commit) return std::move(stored->second);
  if (stored) {
    // Only new history is read when the stored commit is an ancestor of the current one.
    auto anc = git::run_git_raw(vault, {"merge-base", "--is-ancestor", stored->first, commit});
    if (anc.success()) {
      if (auto merged = git::file_dates_since(vault, stored->first + ".." + commit, std::move(stored->second))) {
        write_dates_file(file, commit, *merged);
        return std::move(*merged);
      }
    }
  }
  auto all = git::get_all_file_dates(vault);
  ::unlink(with_ext(*cp, ".dates.json").c_str());  // the earlier JSON form of this file
  write_dates_file(file, commit, all);
  return all;
}

// Old in-vault cache: moved out (its entries' paths checked first), removed from git's
// index and deleted.
void migrate_old_cache(const std::string& vault, const std::optional<std::string>& cp) {
  std::string old = (vault.empty() || vault.back() != '/' ? vault + "/" : vault) + kOldCache;
  if (!is_regular(old)) return;
  if (cp && !fs::exists(*cp)) {
    std::error_code ec;
    auto bytes = fs::read_file(old, ec);
    if (!ec && text::is_valid_utf8(bytes)) {
      try {
        auto fast = read_cache_fast(bytes);
        auto c = fast ? std::move(*fast) : cache_from_json(json::parse(bytes, {.reject_duplicate_keys = true}));
        // A file inside the vault may have arrived from anywhere: keep only entries that
        // name files inside this vault.
        std::vector<VaultEntry> kept;
        for (auto& e : c.entries) {
          auto rel = to_relative_path(e.path, vault);
          bool inside = rel != e.path && !rel.empty() && rel.front() != '/';
          for (const auto& part : text::split(rel, '/'))
            if (part == "..") inside = false;
          if (inside) kept.push_back(std::move(e));
        }
        c.entries = std::move(kept);
        fs::create_dirs(fs::parent(*cp));
        std::string tmp = with_ext(*cp, ".tmp");
        if (!fs::atomic_write(tmp, cache_to_bytes(c))) ::rename(tmp.c_str(), cp->c_str());
      } catch (const std::exception&) {
      }
    }
  }
  auto spec = git::plain_git_command({"rm", "--cached", "--quiet", "--ignore-unmatch", kOldCache});
  spec.cwd = vault;
  try {
    process::run(spec);
  } catch (const std::exception&) {
  }
  ::unlink(old.c_str());
}

struct ReadState {
  // The cache file as the scan found it, mapped rather than copied: on a large vault the
  // copy would be most of a listing's cost. The file is only ever replaced by rename, so
  // the mapping keeps the bytes the scan started from.
  std::shared_ptr<const fs::MappedFile> file;
  std::optional<std::string_view> bytes;
  bool read_error = false;
};

// The new cache file replaces the old one whole (written beside it, synced, renamed
// over it, the folder synced), so a reader sees either file, never a torn one.
void write_cache(const std::string& cp, std::string_view bytes) {
  if (auto ec = fs::atomic_write(cp, bytes, {.sync = true, .default_mode = 0644}))
    fail("Failed to replace cache {}: {}", cp, fs::error_text(*ec));
}

// Which of n entries a listing keeps: those whose path still names a regular file, each
// exact relative path once (two names that differ only in letter case are two files here).
template <class PathOf>
std::vector<char> kept_entries(const std::string& vault, std::size_t n, PathOf path_of) {
  std::vector<char> keep(n);
  parallel::parallel_for(n, [&](std::size_t i) { keep[i] = is_regular(path_of(i)); }, 256);
  std::unordered_set<std::string> seen;
  seen.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i] && !seen.insert(to_relative_path(path_of(i), vault)).second) keep[i] = 0;
  return keep;
}

// The cache file as this process last wrote or kept it, with the entry array inside it.
struct Finalized {
  std::vector<VaultEntry> entries;
  CacheText text;  // empty when no cache file is kept
};

// The kept entries (see `kept_entries`), newest first; stored when they differ from what
// the file held when the scan began. The array is filtered and reordered in place.
Finalized finalize_and_cache(const std::string& vault, std::vector<VaultEntry> entries, const std::string& commit,
                             const std::optional<std::string>& cp, const ReadState& start) {
  const auto keep = kept_entries(vault, entries.size(), [&](std::size_t i) -> const std::string& { return entries[i].path; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!keep[i]) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
  sort_entries_newest_first(entries);
  Finalized out;
  if (!cp || start.read_error) {
    out.entries = std::move(entries);
    return out;
  }
  out.text = cache_text(kCacheVersion, text::utf8_lossy(vault), commit, entries);
  out.entries = std::move(entries);
  const std::string_view bytes = out.text.view();
  if (start.bytes && *start.bytes == bytes) return out;  // unchanged: nothing to write
  try {
    std::string lock = with_ext(*cp, ".lock");
    if (auto ec = fs::create_dirs(fs::parent(lock)))
      fail("Failed to create cache directory {}: {}", fs::parent(lock), fs::error_text(*ec));
    // Writers exclude each other with an flock on the lock file: a writer that finds it
    // held skips, and a crashed writer's lock is gone with its process.
    std::error_code lec;
    auto held = fs::FileLock::acquire(lock, fs::FileLock::Wait::No, lec);
    if (lec) fail("Failed to acquire cache write lock {}: {}", lock, fs::error_text(lec));
    if (!held) {
      log::info(kLog, "Skipped replacing cache {} because another writer is active", *cp);
      return out;
    }
    // Mapped, not copied: the file is compared with the one the scan began from.
    std::error_code ec;
    auto now = fs::MappedFile::open(*cp, ec);
    if (!now && ec.value() != ENOENT) fail("Failed to read cache {}: {}", *cp, fs::error_text(ec));
    bool same_start = start.bytes ? (now && now->view() == *start.bytes) : !now;
    if (!same_start) {
      log::info(kLog, "Skipped replacing cache {} because another scan refreshed it first", *cp);
      return out;
    }
    write_cache(*cp, bytes);
  } catch (const std::exception& e) {
    log::warn(kLog, "{}", e.what());
  }
  return out;
}

// Cached entries minus the changed paths, plus those paths parsed again.
std::vector<VaultEntry> apply_changes(const std::string& vault, std::vector<VaultEntry> cached,
                                      const std::vector<std::string>& changed, const git::FileDates& dates) {
  if (changed.empty()) return cached;
  std::unordered_set<std::string> set(changed.begin(), changed.end());
  std::vector<VaultEntry> out;
  out.reserve(cached.size() + changed.size());
  for (auto& e : cached)
    if (!set.count(to_relative_path(e.path, vault))) out.push_back(std::move(e));
  for (auto& e : parse_changed_entries(vault, changed, dates)) out.push_back(std::move(e));
  return out;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes) {
  Sip s;
  s.write(bytes);
  return s.finish();
}

std::uint64_t vault_hash(const std::string& vault) {
  Sip s;
  s.write(text::utf8_lossy(vault));
  s.write(std::string_view("\xff", 1));
  return s.finish();
}

std::optional<std::string> cache_dir() {
  if (const char* v = std::getenv("VELTO_CACHE_DIR"); v && text::is_valid_utf8(v)) return std::string(v);
  // Without a home folder there is no cache, rather than one under the working folder.
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  return paths::join(*home, ".velto/cache");
}

std::optional<std::string> cache_path(const std::string& vault) {
  auto dir = cache_dir();
  if (!dir) return std::nullopt;
  return paths::join(dir->empty() ? "." : *dir, fmt::format("{:016x}.json", vault_hash(vault)));
}

void remove_cache_file(const std::string& path, std::string_view label) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    log::warn(kLog, "Failed to remove {} {}: {}", label, path, fs::error_text(last_error()));
}

Fingerprint cache_fingerprint(std::string_view bytes) {
  Sip s;
  std::uint64_t n = bytes.size();
  char le[8];
  for (int i = 0; i < 8; ++i) le[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  s.write(std::string_view(le, 8));
  s.write(bytes);
  return {n, s.finish()};
}

std::string to_relative_path(std::string_view entry_path, std::string_view vault) {
  std::string v(vault);
  if (text::starts_with(entry_path, v + "/")) return std::string(entry_path.substr(v.size() + 1));
  if (text::starts_with(entry_path, v)) return std::string(entry_path.substr(v.size()));
  return std::string(entry_path);
}

std::optional<std::vector<std::string>> git_uncommitted_files(const std::string& vault, const std::string& prefix) {
  return uncommitted_paths(run_uncommitted(vault), prefix);
}


namespace {

// The stored listing as it stands, when every entry still names a regular file, no path
// is listed twice and the order is newest first: what a full pass over the entries would
// keep without rewriting the file.
bool stored_is_intact(const std::string& vault, const StoredCache& c) {
  const auto keep = kept_entries(vault, c.paths.size(), [&](std::size_t i) -> const std::string& { return c.paths[i]; });
  if (std::find(keep.begin(), keep.end(), 0) != keep.end()) return false;
  for (std::size_t i = 1; i < c.modified_at.size(); ++i)
    if (newer_first(c.modified_at[i], c.modified_at[i - 1])) return false;
  return true;
}

// True when the paths git reports as changed since the stored commit parse to exactly the
// stored entries for them (an untracked or edited note listed again, already stored as it
// is now), and a full pass would keep the stored order: then the file is still the answer.
bool changes_already_stored(const std::string& vault, const StoredCache& c, const std::vector<std::string>& changed,
                            const git::FileDates& dates) {
  auto fresh = parse_changed_entries(vault, changed, dates);
  const std::unordered_set<std::string> wanted(changed.begin(), changed.end());
  std::unordered_map<std::string, std::size_t> where;  // changed path -> its stored entry
  std::vector<std::size_t> order;                      // the full pass's order before sorting
  order.reserve(c.paths.size());
  for (std::size_t i = 0; i < c.paths.size(); ++i) {
    auto rel = to_relative_path(c.paths[i], vault);
    if (wanted.count(rel)) where.emplace(std::move(rel), i);
    else order.push_back(i);
  }
  if (where.size() != fresh.size()) return false;
  std::string text;
  for (const auto& e : fresh) {
    auto it = where.find(to_relative_path(e.path, vault));
    if (it == where.end()) return false;
    text.clear();
    append_json(text, e);
    if (text != c.entry_json[it->second]) return false;
    order.push_back(it->second);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return newer_first(c.modified_at[a], c.modified_at[b]); });
  for (std::size_t k = 0; k < order.size(); ++k)
    if (order[k] != k) return false;
  return true;
}

}  // namespace

Listing list_vault_cached(const std::string& vault, bool find_ignored) {
  struct stat st{};
  if (::stat(vault.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    fail("Vault path does not exist or is not a directory: {}", vault);
  auto cp = cache_path(vault);
  migrate_old_cache(vault, cp);

  // The cache file is read and checked while git is asked for the current commit.
  struct Loaded {
    ReadState start;
    std::optional<StoredCache> stored;  // the file in the writer's own form
    std::optional<VaultCache> cached;   // any other readable form
    bool intact = false;                // `stored` can be the answer as it stands
    std::optional<std::vector<char>> ignored;
  };
  auto load = [&]() -> Loaded {
    Loaded l;
    if (!cp) return l;
    std::error_code ec;
    if (auto mapped = fs::MappedFile::open(*cp, ec)) {
      l.start.file = std::make_shared<const fs::MappedFile>(std::move(*mapped));
      l.start.bytes = l.start.file->view();
    } else if (ec.value() != ENOENT) {
      log::warn(kLog, "Failed to read cache {}: {}", *cp, fs::error_text(ec));
      l.start.read_error = true;
    }
    if (l.start.bytes) {
      l.stored = read_cache_stored(*l.start.bytes);
      if (l.stored) {
        // While git still works: the files checked, and git's ignore rules asked at once.
        std::future<std::vector<char>> ignored;
        if (find_ignored)
          ignored = std::async(std::launch::async, [&] { return gitignored_flags(vault, l.stored->paths, true); });
        l.intact = stored_is_intact(vault, *l.stored);
        if (ignored.valid()) l.ignored = ignored.get();
        return l;
      }
      try {
        l.cached = read_cache_fast(*l.start.bytes);
        if (!l.cached) l.cached = cache_from_json(json::parse(*l.start.bytes, {.reject_duplicate_keys = true}));
      } catch (const std::exception& e) {
        log::warn(kLog, "Failed to parse cache {}: {}", *cp, e.what());
        remove_cache_file(*cp, "invalid cache file");
        l.start.bytes.reset();
        l.start.file.reset();
      }
    }
    return l;
  };
  auto listed = [](std::vector<VaultEntry> entries) {
    Listing l;
    l.entries = std::move(entries);
    return l;
  };
  auto finalized = [](Finalized f) {
    Listing l;
    l.entries = std::move(f.entries);
    l.entries_json = f.text.entries_json;
    l.owner = std::move(f.text.data);
    return l;
  };
  bool have_file = cp && fs::exists(*cp);
  std::future<Loaded> loading;
  // Git's view of the working tree is asked for at once too (a full scan does not need
  // it); its paths are cut to the vault once the prefix is known.
  std::future<std::optional<UncommittedOutput>> uncommitted_job;
  if (have_file) {
    loading = std::async(std::launch::async, load);
    uncommitted_job = std::async(std::launch::async, [&] { return run_uncommitted(vault); });
  }
  // The vault's place below the repository's top folder, then the current commit.
  auto head = run_git_text(vault, {"rev-parse", "--show-prefix", "HEAD"});
  if (!head) return listed(scan_vault(vault, {}));  // waits for the others, whose results are unused
  auto nl = head->find('\n');
  if (nl == std::string::npos) return listed(scan_vault(vault, {}));
  std::string prefix = text::trim(head->substr(0, nl));
  std::string commit = text::trim(head->substr(nl + 1));
  Loaded loaded = have_file ? loading.get() : load();
  ReadState& start = loaded.start;

  const std::string lossy_vault = text::utf8_lossy(vault);
  std::uint32_t version = loaded.stored ? loaded.stored->version : loaded.cached ? loaded.cached->version : 0;
  const std::string& cached_vault = loaded.stored ? loaded.stored->vault_path : loaded.cached ? loaded.cached->vault_path : lossy_vault;
  const std::string& cached_commit = loaded.stored ? loaded.stored->commit_hash : loaded.cached ? loaded.cached->commit_hash : commit;
  bool usable = (loaded.stored || loaded.cached) && version == kCacheVersion &&
                (cached_vault.empty() || cached_vault == lossy_vault);
  // Git dates are needed only for the files that are parsed.
  auto full_scan = [&] {
    // History is read while the files are parsed.
    auto dates = std::async(std::launch::async, [&] { return dates_at(vault, commit, cp); });
    return finalized(finalize_and_cache(vault, scan_vault_reading_dates(vault, std::move(dates)), commit, cp, start));
  };
  if (!usable) return full_scan();

  std::vector<std::string> changed;
  std::unordered_set<std::string> seen;
  if (cached_commit != commit) {
    auto diff = run_git_text(vault, {"diff", "-z", "--name-only", "--no-renames", "--relative", cached_commit + ".." + commit});
    // Without the list of committed changes the cached entries cannot be trusted.
    if (!diff) return full_scan();
    for (const auto& p : nul_split(*diff)) append_unique(changed, seen, p);
  }
  auto uncommitted = uncommitted_job.valid() ? uncommitted_paths(uncommitted_job.get(), prefix)
                                            : git_uncommitted_files(vault, prefix);
  if (!uncommitted) return full_scan();
  for (const auto& p : *uncommitted) append_unique(changed, seen, p);
  git::FileDates dates;
  if (!changed.empty()) dates = dates_at(vault, commit, cp);
  if (loaded.intact && cached_commit == commit && cached_vault == lossy_vault &&
      (changed.empty() || changes_already_stored(vault, *loaded.stored, changed, dates))) {
    Listing l;
    l.owner = start.file;
    l.entries_json = loaded.stored->entries_json;
    l.stored = std::move(loaded.stored);
    l.stored_ignored = std::move(loaded.ignored);
    return l;
  }
  auto cached_entries = loaded.stored ? stored_entries(*loaded.stored) : std::move(loaded.cached->entries);
  auto entries = apply_changes(vault, std::move(cached_entries), changed, dates);
  // A stored file in any other form than the writer's is written again in it, so that
  // the next unchanged listing is answered from the file.
  return finalized(finalize_and_cache(vault, std::move(entries), commit, cp, start));
}

std::vector<VaultEntry> scan_vault_cached(const std::string& vault) {
  auto l = list_vault_cached(vault);
  return l.stored ? stored_entries(*l.stored) : std::move(l.entries);
}

}  // namespace velto::vault::cache
