#include "mission_cycle/mission_note.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>

#include "core/parallel.h"
#include "core/text.h"
#include "core/walk.h"
#include "mission_cycle/error.h"

namespace velto::mission_cycle {
namespace {

enum class Scan { Found, Absent, NeedMore };

std::string_view unquote(std::string_view v) {
  while (!v.empty() && v.front() == '"') v.remove_prefix(1);
  while (!v.empty() && v.back() == '"') v.remove_suffix(1);
  return v;
}

// The frontmatter lookup over the complete lines of `buf` (every line when `eof`), so a
// file can be read only as far as its frontmatter goes.
Scan scan_frontmatter(std::string_view buf, bool eof, std::string_view key, std::string_view& value) {
  std::size_t pos = 0;
  bool first = true;
  while (pos < buf.size()) {
    std::size_t nl = buf.find('\n', pos);
    std::string_view line;
    if (nl == std::string_view::npos) {
      if (!eof) return Scan::NeedMore;
      line = buf.substr(pos);
      pos = buf.size();
    } else {
      line = buf.substr(pos, nl - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos = nl + 1;
    }
    std::string_view t = text::trim_view(line);
    if (first) {
      if (t != "---") return Scan::Absent;
      first = false;
      continue;
    }
    if (t == "---") return Scan::Absent;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (text::trim_view(line.substr(0, colon)) == key) {
      value = unquote(text::trim_view(line.substr(colon + 1)));
      return Scan::Found;
    }
  }
  return eof ? Scan::Absent : Scan::NeedMore;
}

// Reads only as much of the file as its frontmatter needs; a file whose `mission_id`
// matches is then read to the end, since only a whole valid UTF-8 file counts. The
// first read goes to the stack: almost every frontmatter fits in it.
bool note_has_mission_id(int dir_fd, const char* path, std::string_view id) {
  // No link is followed, and a pipe put where a note was listed does not block the open.
  int fd = ::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  auto read_into = [&](char* at, std::size_t n) -> ssize_t {
    ssize_t got;
    do got = ::read(fd, at, n);
    while (got < 0 && errno == EINTR);
    return got;
  };
  char first[4096];
  ssize_t n = read_into(first, sizeof first);
  std::string buf;
  std::string_view have(first, n > 0 ? static_cast<std::size_t>(n) : 0);
  bool eof = n == 0, match = false, ok = n >= 0;
  std::size_t chunk = 8192;
  // Appends the next chunk to `buf` (which then holds everything read so far).
  auto read_more = [&]() -> bool {
    if (buf.empty()) {
      // Most notes ended within the first read: their end is confirmed without moving
      // them to the heap.
      char tail[256];
      ssize_t got = read_into(tail, sizeof tail);
      if (got < 0) return false;
      eof = got == 0;
      if (eof) return true;
      buf.assign(have);
      buf.append(tail, static_cast<std::size_t>(got));
      have = buf;
      return true;
    }
    std::size_t old = buf.size();
    buf.resize(old + chunk);
    ssize_t got = read_into(buf.data() + old, chunk);
    if (got < 0) {
      buf.resize(old);
      return false;
    }
    buf.resize(old + static_cast<std::size_t>(got));
    have = buf;
    eof = got == 0;
    chunk = std::min<std::size_t>(chunk * 2, 1 << 20);
    return true;
  };
  while (ok) {
    std::string_view value;
    Scan s = scan_frontmatter(have, eof, "mission_id", value);
    if (s == Scan::NeedMore) {
      ok = read_more();
      continue;
    }
    if (s == Scan::Found && value == id) {
      while (!eof && (ok = read_more())) {
      }
      match = ok && text::is_valid_utf8(have);
    }
    break;
  }
  ::close(fd);
  return match;
}

// For other lookups: reads only as much of the file as `probe` needs; a matching file is then read to the
// end, since only a whole valid UTF-8 file counts.
bool probe_note(const std::string& path, const NoteProber& probe) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string buf;
  std::size_t chunk = 4096;
  bool eof = false, match = false;
  auto read_more = [&]() -> bool {
    std::size_t old = buf.size();
    buf.resize(old + chunk);
    ssize_t n;
    do n = ::read(fd, buf.data() + old, chunk);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      buf.resize(old);
      return false;
    }
    buf.resize(old + static_cast<std::size_t>(n));
    if (n == 0) eof = true;
    chunk = std::min<std::size_t>(chunk * 2, 1 << 20);
    return true;
  };
  for (;;) {
    if (!read_more()) break;
    NoteProbe p = probe(buf, eof);
    if (p == NoteProbe::NeedMore && !eof) continue;
    if (p == NoteProbe::Match) {
      bool ok = true;
      while (!eof && (ok = read_more())) {
      }
      match = ok && text::is_valid_utf8(buf);
    }
    break;
  }
  ::close(fd);
  return match;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    std::string_view line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = nl + 1;
  }
  return lines;
}

std::optional<std::size_t> first_matching_note(const std::vector<std::string>& candidates, const NoteProber& probe) {
  // Checked in parallel; the first match in the given order wins, and candidates after
  // the best match so far are not read.
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  std::atomic<std::size_t> best{none};
  parallel::parallel_for(candidates.size(), [&](std::size_t i) {
    if (i > best.load(std::memory_order_relaxed)) return;
    if (!probe_note(candidates[i], probe)) return;
    std::size_t cur = best.load();
    while (i < cur && !best.compare_exchange_weak(cur, i)) {
    }
  }, 16);
  if (best == none) return std::nullopt;
  return best.load();
}

std::string find_mission_note(const std::string& vault, std::string_view id) {
  // The candidates as (folder, name), each file later opened relative to its folder: the
  // system then resolves one name per file instead of the whole path again.
  struct Candidate {
    std::uint32_t folder;
    std::string name;
  };
  std::vector<std::string> folders;
  std::vector<Candidate> candidates;
  std::string_view last_folder;
  fs::WalkOptions options;
  options.skip_folders = {".velto"};
  fs::walk(vault, options, [&](const fs::WalkEntry& e) {
    // "x.md" but not a dot-file named ".md", which has no extension.
    if (e.kind != fs::WalkKind::File || e.name.size() <= 3 || !text::ends_with(e.name, ".md"))
      return fs::WalkStep::Continue;
    std::string_view folder = std::string_view(e.path).substr(0, e.path.size() - e.name.size() - 1);
    // A folder's files come together in the walk, but for the subfolders listed between
    // them, so a folder may be entered again after one: it then gets a second slot.
    if (folders.empty() || folder != last_folder) {
      folders.emplace_back(folder);
      last_folder = folders.back();
    }
    candidates.push_back({static_cast<std::uint32_t>(folders.size() - 1), std::string(e.name)});
    return fs::WalkStep::Continue;
  });
  // Only folders of several notes are worth a descriptor, and a bounded number of them
  // are held, so a vault of many small folders cannot use up the process's descriptors;
  // the others' files (and those of a folder that does not open) go by their full path.
  constexpr std::size_t kMinNotes = 4, kMaxFolderFds = 256;
  std::vector<std::size_t> notes_in(folders.size(), 0);
  for (const auto& c : candidates) ++notes_in[c.folder];
  std::vector<int> folder_fds(folders.size(), -1);
  for (std::size_t i = 0, held = 0; i < folders.size() && held < kMaxFolderFds; ++i)
    if (notes_in[i] >= kMinNotes && (folder_fds[i] = ::open(folders[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) >= 0)
      ++held;
  // Checked in parallel; the first match in walk order wins, and candidates after the
  // best match so far are not read.
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  std::atomic<std::size_t> best{none};
  parallel::parallel_for(candidates.size(), [&](std::size_t i) {
    if (i > best.load(std::memory_order_relaxed)) return;
    const Candidate& c = candidates[i];
    int dir = folder_fds[c.folder];
    bool match = dir >= 0 ? note_has_mission_id(dir, c.name.c_str(), id)
                          : note_has_mission_id(AT_FDCWD, (folders[c.folder] + "/" + c.name).c_str(), id);
    if (!match) return;
    std::size_t cur = best.load();
    while (i < cur && !best.compare_exchange_weak(cur, i)) {
    }
  }, 16);
  for (int fd : folder_fds)
    if (fd >= 0) ::close(fd);
  if (best == none) throw CycleError(CycleError::Kind::NotFound, "mission note not found");
  const Candidate& found = candidates[best];
  return folders[found.folder] + "/" + found.name;
}

bool is_mission_note_of(const std::string& path, std::string_view id) {
  return note_has_mission_id(AT_FDCWD, path.c_str(), id);
}

std::optional<std::string> frontmatter_value(std::string_view text, std::string_view key) {
  std::string_view value;
  if (scan_frontmatter(text, true, key, value) != Scan::Found) return std::nullopt;
  return std::string(value);
}

std::string upsert_frontmatter_scalar(std::string_view text, std::string_view key, std::string_view value) {
  auto lines = split_lines(text);
  if (lines.empty() || text::trim_view(lines[0]) != "---") return std::string(text);
  std::size_t close = 1;
  while (close < lines.size() && text::trim_view(lines[close]) != "---") ++close;
  if (close == lines.size()) return std::string(text);

  std::string line = std::string(key) + ": \"" + std::string(value) + "\"";
  std::size_t at = close;
  for (std::size_t i = 1; i < close; ++i) {
    std::size_t colon = lines[i].find(':');
    if (colon != std::string_view::npos && text::trim_view(lines[i].substr(0, colon)) == key) {
      at = i;
      break;
    }
  }
  std::string out;
  out.reserve(text.size() + line.size() + 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == at) {
      out += line;
      out += '\n';
      if (at != close) continue;  // replaced; an insertion keeps the closing line after it
    }
    out += lines[i];
    out += '\n';
  }
  return out;
}

}  // namespace velto::mission_cycle
