#include "skill_extraction/sessions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/parallel.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/walk.h"

namespace velto::skill_extraction {
namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A log qualifies by its name ("jsonl" exactly, letter case counting) and its own
// metadata (a link is not followed for this): at least kMinSessionLogBytes.
void append_if_log(const std::string& path, std::string_view name, const char* agent, std::vector<SessionFile>& out) {
  if (std::filesystem::path(std::string(name)).extension() != ".jsonl") return;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (static_cast<std::uint64_t>(st.st_size) < kMinSessionLogBytes) return;
  out.push_back({path, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, agent, static_cast<std::uint64_t>(st.st_size)});
}

std::optional<std::string> home_root(const char* a, const char* b) {
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  auto root = paths::join(paths::join(*home, a), b);
  if (!is_folder(root)) return std::nullopt;
  return root;
}

// The first bytes of a log and whether the whole of it is UTF-8, read through a fixed
// buffer: memory stays the same however large the log is.
struct Excerpt {
  bool usable = false;
  std::string head;          // at most the asked number of bytes
  std::uint64_t length = 0;  // bytes read in all
};

// Where a chunk can be cut without splitting a character: before a lead byte whose
// sequence does not fit in what was read.
std::size_t complete_prefix(const char* p, std::size_t n) {
  std::size_t i = n, back = 0;
  while (i > 0 && back < 4 && (static_cast<unsigned char>(p[i - 1]) & 0xC0) == 0x80) --i, ++back;
  if (i == 0) return n;
  unsigned char lead = static_cast<unsigned char>(p[i - 1]);
  std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return n - (i - 1) < need ? i - 1 : n;
}

Excerpt read_excerpt(const std::string& path, std::size_t keep) {
  Excerpt ex;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ex;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr std::size_t kChunk = 1u << 20;
  thread_local std::vector<char> buf(kChunk + 4);
  std::size_t carry = 0;
  bool ok = true;
  for (;;) {
    ssize_t r = ::read(fd, buf.data() + carry, kChunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    const std::size_t got = static_cast<std::size_t>(r);
    if (ex.head.size() < keep) ex.head.append(buf.data() + carry, std::min(got, keep - ex.head.size()));
    ex.length += got;
    const std::size_t total = carry + got;
    if (got == 0) {
      ok = carry == 0;  // a character cut off by the end of the file
      break;
    }
    const std::size_t cut = complete_prefix(buf.data(), total);
    if (!text::is_valid_utf8(std::string_view(buf.data(), cut))) {
      ok = false;
      break;
    }
    carry = total - cut;
    std::memmove(buf.data(), buf.data() + cut, carry);
  }
  ::close(fd);
  ex.usable = ok;
  return ex;
}

std::string utc_date(std::int64_t secs) {
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string reference(const std::string& path) {
  auto name = std::filesystem::path(path).filename().string();
  return text::utf8_lossy(name.empty() ? path : name);
}

}  // namespace

std::vector<SessionFile> scan_claude_projects() {
  std::vector<SessionFile> out;
  auto root = home_root(".claude", "projects");
  if (!root) return out;
  DIR* d = ::opendir(root->c_str());
  if (!d) {
    std::error_code ec(errno, std::generic_category());
    throw CommandError(fmt::format("Failed to read {}: {}", *root, fs::error_text(ec)));
  }
  ::closedir(d);
  // Project folders and the logs directly inside them; files in the root and anything
  // deeper are not sessions.
  fs::WalkOptions options;
  options.follow_links = true;
  options.max_depth = 1;
  fs::walk(*root, options, [&](const fs::WalkEntry& e) {
    if (e.depth == 1 && e.kind != fs::WalkKind::Folder) append_if_log(e.path, e.name, "claude-code", out);
    return e.depth == 0 ? fs::WalkStep::Continue : fs::WalkStep::Skip;
  });
  return out;
}

void walk_jsonl(const std::string& folder, std::vector<SessionFile>& out) {
  fs::WalkOptions options;
  options.follow_links = true;
  fs::walk(folder, options, [&](const fs::WalkEntry& e) {
    if (e.kind != fs::WalkKind::Folder) append_if_log(e.path, e.name, "codex", out);
    return fs::WalkStep::Continue;
  });
}

std::vector<SessionFile> scan_codex_sessions() {
  std::vector<SessionFile> out;
  if (auto root = home_root(".codex", "sessions")) walk_jsonl(*root, out);
  return out;
}

std::vector<SessionFile> join_newest_first(std::vector<SessionFile> claude, std::vector<SessionFile> codex) {
  claude.insert(claude.end(), std::make_move_iterator(codex.begin()), std::make_move_iterator(codex.end()));
  std::stable_sort(claude.begin(), claude.end(), [](const SessionFile& a, const SessionFile& b) {
    return a.mtime_sec != b.mtime_sec ? a.mtime_sec > b.mtime_sec : a.mtime_nsec > b.mtime_nsec;
  });
  return claude;
}

std::string aggregate_sessions_sample(const std::vector<SessionFile>& files, std::uint64_t budget,
                                      std::vector<std::string>* files_read) {
  std::string out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(budget, 1000000)));
  const std::uint64_t cap = std::max<std::uint64_t>(8000, budget / 40);
  std::uint64_t remaining = budget;
  std::size_t taken = 0;
  // Logs are read a few at a time in parallel (whole logs must be checked, and large
  // ones take long); the budget is then applied in list order, so the sample is the
  // one a reading in order would give.
  const std::size_t batch = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  bool done = false;
  for (std::size_t start = 0; start < files.size() && !done && remaining > 0; start += batch) {
    const std::size_t n = std::min(batch, files.size() - start);
    std::vector<Excerpt> read(n);
    parallel::parallel_for(
        n, [&](std::size_t i) { read[i] = read_excerpt(files[start + i].path, static_cast<std::size_t>(cap) + 1); }, 2);
    for (std::size_t i = 0; i < n; ++i) {
      if (remaining == 0) {
        done = true;
        break;
      }
      const SessionFile& f = files[start + i];
      if (files_read) files_read->push_back(f.path);
      Excerpt& ex = read[i];
      if (!ex.usable) continue;
      std::size_t take = static_cast<std::size_t>(std::min({cap, ex.length, remaining}));
      // One byte past the cap is kept, so that a cut inside a character can be seen.
      while (take > 0 && take < ex.head.size() && (static_cast<unsigned char>(ex.head[take]) & 0xC0) == 0x80) --take;
      auto header = fmt::format("\n\n===== session {} (agent: {}, ref: {}, date: {}, {} bytes) =====\n", taken + 1,
                                f.agent, reference(f.path), utc_date(f.mtime_sec), f.size);
      if (header.size() + take > remaining) {
        done = true;
        break;
      }
      out += header;
      out.append(ex.head, 0, take);
      remaining -= header.size() + take;
      ++taken;
    }
  }
  if (taken == 0) throw CommandError("Could not read any session content from disk");
  return out;
}

}  // namespace velto::skill_extraction
