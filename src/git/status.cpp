/*
 * Lists the changed Markdown notes of a vault with their line counts, and puts a single file back
 * to its committed state. The listing joins two git outputs by path: status decides which files
 * appear and under which word, and the numstat table only supplies counts. Both are read as
 * NUL-separated records, so unusual file names need no unquoting. Discarding first checks the path
 * as text, then on disk, and only then lets git or the file system change anything.
 */
#include "git/status.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"
#include "git/internal/util.h"

namespace velto::git::status {
namespace stdfs = std::filesystem;
namespace {

// from_chars accepts no leading plus sign, so one is removed first. The whole text must be digits:
// "12" gives 12, while "-", "12x", an empty text and a number too large for 64 bits give nothing.
std::optional<std::uint64_t> parse_count(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// Compares whole components, so "/vaults/a.md" is not under "/vault" although the text begins the
// same way.
bool path_has_prefix(const stdfs::path& path, const stdfs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (q->empty()) continue;
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

// NUL-terminated records of "diff --numstat -z": "a\td\tpath", or for a rename
// "a\td\t" followed by the old and the new path as two records.
std::map<std::string, NumstatEntry> parse_numstat_z(const std::string& out) {
  std::map<std::string, NumstatEntry> table;
  auto recs = text::split(out, '\0');
  for (std::size_t i = 0; i < recs.size(); ++i) {
    auto entry = parse_numstat_line(recs[i]);
    if (!entry) continue;
    // A rename "3\t1\t", "old.md", "new.md" is stored as new.md with 3 added and 1 deleted. Moving
    // on by two keeps the bare paths from being read as entries of their own.
    if (entry->path.empty() && i + 2 < recs.size()) {
      entry->path = text::trim(recs[i + 2]);  // a rename: counted under its new path
      i += 2;
    }
    if (!entry->path.empty()) table[entry->path] = *entry;
  }
  return table;
}

std::uint64_t count_lines(const std::string& s) { return internal::lines(s).size(); }

}  // namespace

json::Json to_json(const ModifiedFile& f) {
  json::Json j = json::Json::object();
  j["path"] = f.path;
  j["relativePath"] = f.relative_path;
  j["status"] = f.status;
  j["addedLines"] = json::opt(f.added_lines);
  j["deletedLines"] = json::opt(f.deleted_lines);
  j["binary"] = f.binary;
  return j;
}

// "4\t0\tnote.md" gives 4 added and 0 deleted. "-\t-\timg.png" is git's form for binary content:
// both counts stay absent and binary is set. An empty path is allowed here, because
// parse_numstat_z recognises a rename by it.
std::optional<NumstatEntry> parse_numstat_line(const std::string& line) {
  auto pieces = text::split(line, '\t');
  if (pieces.size() < 3) return std::nullopt;
  NumstatEntry e;
  e.added = parse_count(pieces[0]);
  e.deleted = parse_count(pieces[1]);
  e.binary = pieces[0] == "-" || pieces[1] == "-";
  e.path = text::trim(pieces.back());
  return e;
}

// Expects the two status letters already trimmed, so " M" and "M " both arrive as "M". Pairs not
// named here, such as "MM" or "AM", count as modified.
std::string status_word(const std::string& code) {
  if (code == "??") return "untracked";
  if (code == "RM" || code == "R") return "renamed";
  if (code == "A") return "added";
  if (code == "D") return "deleted";
  return "modified";
}

// Throws when git cannot start or when status or the diff fails; a failing rev-parse is no error,
// as it only tells whether there is a commit.
std::vector<ModifiedFile> get_modified_files(const std::string& vault) {
  process::Result st;
  try {
    // -z: paths exactly as stored (never quoted), a rename as "XY new" then "old".
    st = internal::run(vault, {"status", "--porcelain", "-z", "--untracked-files=all"});
  } catch (const process::SpawnError& e) {
    fail("Failed to run git status: {}", internal::spawn_text(e));
  }
  if (!st.success()) fail("git status failed: {}", internal::trimmed(st.err));
  process::Result head;
  try {
    head = internal::run(vault, {"rev-parse", "--verify", "HEAD"});
  } catch (const process::SpawnError& e) {
    fail("Failed to run git rev-parse: {}", internal::spawn_text(e));
  }
  std::map<std::string, NumstatEntry> numstat;
  // Before the first commit there is no HEAD to compare with. The table then stays empty, and
  // files that are already staged are listed without counts.
  if (head.success()) {
    process::Result ns;
    try {
      // Comparing with HEAD counts staged and unstaged edits together. Renames are looked for so
      // that their counts land under the new path, the one status gives.
      ns = internal::run(vault, {"diff", "--numstat", "-z", "--find-renames", "HEAD", "--"});
    } catch (const process::SpawnError& e) {
      fail("Failed to run git diff --numstat: {}", internal::spawn_text(e));
    }
    if (!ns.success()) fail("git diff --numstat failed: {}", internal::trimmed(ns.err));
    numstat = parse_numstat_z(text::utf8_lossy(ns.out));
  }

  std::vector<ModifiedFile> files;
  auto recs = text::split(text::utf8_lossy(st.out), '\0');
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const auto& rec = recs[i];
    // A record is two status letters, a space and the path, so anything up to three characters
    // names no file; this also drops the empty piece after the last NUL.
    if (rec.size() <= 3) continue;
    auto code = text::trim(rec.substr(0, 2));
    // A rename or copy carries its source path as the next record.
    if (!code.empty() && (code[0] == 'R' || code[0] == 'C')) ++i;
    // The reference still points at the record before the skip. The skip comes ahead of the ".md"
    // filter, so a source path is passed over even when the renamed file is not listed.
    auto rel = text::trim(rec.substr(3));
    if (rel.empty() || !text::ends_with(rel, ".md")) continue;
    ModifiedFile f;
    f.relative_path = rel;
    f.status = status_word(code);
    f.path = paths::join(vault, rel);
    if (f.status == "untracked") {
      // The diff does not cover untracked files, so every line of the file counts as added. One
      // that cannot be read or is not valid UTF-8 is still listed, without a count.
      std::error_code ec;
      auto content = fs::read_file(f.path, ec);
      if (!ec && text::is_valid_utf8(content)) f.added_lines = count_lines(content);
    } else if (auto it = numstat.find(rel); it != numstat.end()) {
      f.added_lines = it->second.added;
      f.deleted_lines = it->second.deleted;
      f.binary = it->second.binary;
    }
    files.push_back(std::move(f));
  }
  return files;
}

// Untracked files are deleted and others are restored through git. Each refusal comes before the
// first change, so a rejected path leaves the vault as it was.
void discard_file_changes(const std::string& vault, const std::string& relative_path) {
  stdfs::path rel(relative_path);
  // Any ".." is refused, even in "a/../b.md", which would stay inside the vault.
  for (const auto& part : rel)
    if (part == "..") fail("File path is outside the vault");
  if (relative_path.empty() || rel.is_absolute()) fail("File path must be relative to the vault");
  // Normalising turns "./a.md" into "a.md", "a/." into "a/" and "./" into ".". The last two name a
  // folder and are refused by the check that follows.
  auto normal = rel.lexically_normal();
  if (normal.empty() || normal == "." || normal.filename().empty())
    fail("File path must name a single file in the vault");
  auto joined = paths::join(vault, relative_path);
  struct stat st{};
  // These checks apply only when the path exists. A deleted note has to get through, since
  // restoring it is a valid request and canonical would fail on it.
  if (::stat(joined.c_str(), &st) == 0) {
    std::error_code ec;
    auto cvault = stdfs::canonical(vault, ec);
    if (ec) fail("Cannot resolve vault path: {}", fs::error_text(ec));
    // Resolving symbolic links on both sides catches a path that looks relative but passes through
    // a link to a folder outside the vault.
    auto cfile = stdfs::canonical(joined, ec);
    if (ec) fail("Cannot resolve file path: {}", fs::error_text(ec));
    if (!path_has_prefix(cfile, cvault)) fail("File path is outside the vault");
    // A folder as pathspec would take in everything below it, so one call could undo many files.
    if (S_ISDIR(st.st_mode)) fail("File path must name a single file in the vault");
  }
  // The pathspec is literal: "*.md" or "." name a file of that name, never a pattern.
  auto spec = internal::literal(normal.string());
  process::Result status;
  try {
    status = internal::run(vault, {"status", "--porcelain", "-z", "--", spec});
  } catch (const process::SpawnError& e) {
    fail("Failed to run git status: {}", internal::spawn_text(e));
  }
  std::string code;
  for (const auto& rec : text::split(text::utf8_lossy(status.out), '\0')) {
    // Only the first full record matters. A file without changes has none, so the code stays empty
    // and the restore below runs.
    if (rec.size() >= 4) {
      code = text::trim(rec.substr(0, 2));
      break;
    }
  }
  // Git holds no copy of an untracked file, so there is nothing to restore and discarding it means
  // deleting it for good.
  if (code == "??") {
    std::error_code ec;
    stdfs::remove(joined, ec);
    if (ec) fail("Failed to delete untracked file: {}", fs::error_text(ec));
    return;
  }
  try {
    (void)internal::run(vault, {"reset", "-q", "HEAD", "--", spec});
  } catch (const process::SpawnError&) {
  }
  // Checkout copies from the index. The reset before it has to put the committed version there
  // first, or a staged edit would come back. The outcome of the reset is ignored, and failures are
  // reported from here.
  process::Result co;
  try {
    co = internal::run(vault, {"checkout", "--", spec});
  } catch (const process::SpawnError& e) {
    fail("Failed to run git checkout: {}", internal::spawn_text(e));
  }
  if (!co.success()) fail("git checkout failed: {}", internal::trimmed(co.err));
}

}  // namespace velto::git::status
