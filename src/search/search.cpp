/*
 * Runs one search from folder walk to ranked results. The walk collects note paths, then parallel
 * workers read each note and pass it to score_note, which lower-cases the text, finds the title
 * and asks snippet_for for the excerpt. Each worker fills the slot of its own path, and the slots
 * are then gathered, sorted by score and cut to the limit. The shared map of generations holds the
 * newest search number per vault path, which is how a running search learns that it should stop.
 */
#include "search/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "core/parallel.h"
#include "core/text.h"
#include "core/walk.h"
#include "vault/index/ignored.h"
#include "vault/model/filename_rules.h"
#include "vault/model/parsing.h"

namespace velto::search {
namespace {
using json::Json;

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::string lower(std::string_view s) { return is_ascii(s) ? text::ascii_lower(s) : text::unicode_lower(s); }

// Byte length of one code point's own lower-case form.
std::size_t lowered_length(std::string_view ch) {
  // A single byte is an ASCII character here, and its lower-case form is one byte too. Longer
  // characters can change size: the Kelvin sign takes three bytes and lower-cases to a one-byte
  // "k".
  if (ch.size() == 1) return 1;
  return text::unicode_lower(ch).size();
}

// The note's text, cut to the scan's size guard at a character boundary; nothing when it
// cannot be read or is not UTF-8.
std::optional<std::string> read_note(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a named pipe with no writer; the fstat check below
  // then turns away whatever is not a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::size_t cap = vault::kMaxParsedNoteBytes;
  std::string buf(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), cap), '\0');
  std::size_t got = 0;
  while (got < buf.size()) {
    ssize_t r = ::read(fd, buf.data() + got, buf.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  buf.resize(got);
  // Only a file larger than the cap can have been cut inside a character, so other files skip this
  // step.
  if (static_cast<std::size_t>(st.st_size) > cap) {
    // Cut back to the start of the last whole character.
    std::size_t end = buf.size();
    std::size_t i = end;
    while (i > 0 && (static_cast<unsigned char>(buf[i - 1]) & 0xC0) == 0x80) --i;
    if (i > 0) {
      unsigned char lead = static_cast<unsigned char>(buf[i - 1]);
      std::size_t need = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      // If the buffer ends in two bytes of a three-byte character, the walk stops just after its
      // lead byte, need is 3 and only 2 bytes are there, so both are dropped. Without this the
      // UTF-8 check below would reject the whole note.
      if (end - (i - 1) < need) buf.resize(i - 1);
    }
  }
  if (!text::is_valid_utf8(buf)) return std::nullopt;
  return buf;
}

// Moves a byte offset back to the start of the character it falls in, so a cut there never splits
// one; an offset past the end becomes the size.
std::size_t floor_boundary(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::size_t count_occurrences(const std::string& t, const std::string& q) {
  // An empty query matches before each character and once at the end, so "abc" counts 4. It has
  // its own branch because the loop below would never move forward by q.size() of 0.
  if (q.empty()) {
    std::size_t chars = 0;
    for (unsigned char c : t)
      if ((c & 0xC0) != 0x80) ++chars;
    return chars + 1;
  }
  std::size_t n = 0;
  // The search resumes after the whole match, so hits do not overlap: "aa" is found twice in
  // "aaaa".
  for (std::size_t pos = t.find(q); pos != std::string::npos; pos = t.find(q, pos + q.size())) {
    if (++n >= 20) break;  // the score stops growing at 20
  }
  return n;
}

// Newest search per vault: an older one stops when a newer one starts.
std::mutex generations_mutex;
std::map<std::string, std::uint64_t> generations;
// Numbers start at 1, so the 0 that the map gives for a missing entry never equals a search's own
// number. An older search therefore still stops when the newer one has already finished and erased
// its entry.
std::atomic<std::uint64_t> next_generation{1};

}  // namespace

std::string snippet_for(const std::string& text, const std::string& t, const std::string& q) {
  auto hit = t.find(q);
  // This is the case of a note that matched by its title alone.
  if (hit == std::string::npos) return "";
  std::size_t m = 0;
  if (t.size() == text.size() && is_ascii(text)) {
    m = hit;
  } else {
    // Map the lower-cased offset back: add up each character's lower-case length.
    std::size_t lowered = 0, i = 0;
    while (i < text.size()) {
      std::size_t start = i;
      int32_t ii = static_cast<int32_t>(i);
      UChar32 c;
      U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), ii, static_cast<int32_t>(text.size()), c);
      i = static_cast<std::size_t>(ii);
      std::size_t len = lowered_length(std::string_view(text).substr(start, i - start));
      // Stops at the original character whose lower-case form covers the hit. With a Kelvin sign
      // before " hit", the lower-cased hit is at 2; the sign adds 1 and the space 1, so the walk
      // stops at byte 4 of the original.
      if (lowered >= hit || lowered + len > hit) {
        m = start;
        break;
      }
      lowered += len;
      m = i;
    }
  }
  std::size_t start, end;
  // A line break before the hit sets the start however far back it is; the 60-byte window is used
  // only on the first line. The m == 0 case is split off because m - 1 would wrap.
  auto before = m == 0 ? std::string::npos : text.rfind('\n', m - 1);
  if (before != std::string::npos)
    start = before + 1;
  else
    start = floor_boundary(text, m < 60 ? 0 : m - 60);
  auto after = text.find('\n', m);
  if (after != std::string::npos)
    end = after;
  else
    end = floor_boundary(text, std::min(text.size(), m + 120));
  if (end < start) end = start;
  std::string piece = text.substr(start, end - start);
  // The limit is in bytes and leaves out the ellipsis, so a cut snippet can be slightly longer
  // than 200 bytes.
  if (piece.size() > 200) return piece.substr(0, floor_boundary(piece, 200)) + "…";
  return piece;
}

std::optional<SearchResult> score_note(const std::string& path, const std::string& filename, const std::string& text,
                                       const std::string& q) {
  std::string t = lower(text);
  std::string title = vault::derive_markdown_title_from_content(text, filename);
  std::string h = lower(title);
  bool in_title = h.find(q) != std::string::npos;
  // An empty query is found in any title, so it matches every note that can be read.
  if (!in_title && t.find(q) == std::string::npos) return std::nullopt;
  double title_score = 0;
  if (in_title) {
    title_score = 5.0;
    for (auto w : text::split_whitespace(h))
      if (w == q) title_score = 10.0;
  }
  double body = 0.5 * static_cast<double>(std::min<std::size_t>(count_occurrences(t, q), 20));
  return SearchResult{title, text::utf8_lossy(path), snippet_for(text, t, q), title_score + body};
}

SearchResponse search_vault_with_options(const SearchOptions& o) {
  auto started = std::chrono::steady_clock::now();
  std::uint64_t generation = next_generation++;
  {
    std::lock_guard lock(generations_mutex);
    generations[o.vault_path] = generation;
  }
  auto superseded = [&] {
    std::lock_guard lock(generations_mutex);
    return generations[o.vault_path] != generation;
  };
  SearchResponse resp;
  resp.query = o.query;
  resp.mode = o.mode;
  std::string q = lower(o.query);

  std::vector<std::string> paths;
  struct stat st {};
  if (::stat(o.vault_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string root = o.vault_path;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // Hidden names (".git", ".velto", dot-files) are left out and links to folders are
    // not entered; a link named like a note is read through.
    static const fs::WalkOptions kSearch{.skip_hidden = true};
    fs::walk(root, kSearch, [&](const fs::WalkEntry& e) {
      if (e.kind != fs::WalkKind::Folder && vault::has_note_extension(e.name)) paths.push_back(e.path);
      return fs::WalkStep::Continue;
    });
    paths = vault::filter_gitignored_paths(o.vault_path, std::move(paths), o.hide_gitignored_files);
  }

  std::vector<std::optional<SearchResult>> slots(paths.size());
  std::atomic<bool> stop{false};
  parallel::parallel_for(paths.size(), [&](std::size_t i) {
    if (stop) return;
    // The check takes a lock, so it runs only for indexes 0, 256, 512 and so on; the other workers
    // see the result through stop.
    if ((i & 255) == 0 && superseded()) {
      stop = true;
      return;
    }
    auto text = read_note(paths[i]);
    if (!text) return;
    auto slash = paths[i].find_last_of('/');
    std::string filename = paths[i].substr(slash + 1);
    // A name that is not UTF-8 is blanked for the title, but the note is still searched.
    if (!text::is_valid_utf8(filename)) filename.clear();
    slots[i] = score_note(paths[i], filename, *text, q);
  });
  resp.superseded = stop;

  // Slots follow the order of the paths whatever order the workers finished in, and the stable
  // sort keeps that order among equal scores.
  for (auto& s : slots)
    if (s) resp.results.push_back(std::move(*s));
  std::stable_sort(resp.results.begin(), resp.results.end(),
                   [](const SearchResult& a, const SearchResult& b) { return a.score > b.score; });
  if (resp.results.size() > o.limit) resp.results.resize(o.limit);
  {
    std::lock_guard lock(generations_mutex);
    auto it = generations.find(o.vault_path);
    // The entry is erased only while it still holds this search's number. Erasing a newer number
    // would make that newer search believe it had been superseded.
    if (it != generations.end() && it->second == generation) generations.erase(it);
  }
  resp.elapsed_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  return resp;
}

// The superseded flag is not written out, so code that needs it must read the response itself.
Json to_json(const SearchResponse& r) {
  Json results = Json::array();
  for (auto& x : r.results) {
    Json o = Json::object();
    o["title"] = x.title;
    o["path"] = x.path;
    o["snippet"] = x.snippet;
    o["score"] = x.score;
    o["note_type"] = nullptr;
    results.push_back(std::move(o));
  }
  Json out = Json::object();
  out["results"] = results;
  out["elapsed_ms"] = r.elapsed_ms;
  out["query"] = r.query;
  out["mode"] = r.mode;
  return out;
}

}  // namespace velto::search
