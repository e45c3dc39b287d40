#include "vault/model/parsing.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "frontmatter/reader.h"
#include "vault/model/file_metadata.h"

namespace velto::vault {

using frontmatter::extract_fm_and_rels;
using frontmatter::preferred_relationship_refs;
using frontmatter::resolve_is_a;
using frontmatter::resolve_note_width;
using frontmatter::split_frontmatter;
using frontmatter::StringOrList;

namespace parsing {
namespace {

struct Lines {
  std::string_view rest;
  bool done = false;
  bool next(std::string_view& line) {
    if (done) return false;
    auto nl = rest.find('\n');
    if (nl == std::string_view::npos) {
      line = rest;
      done = true;
    } else {
      line = rest.substr(0, nl);
      rest = rest.substr(nl + 1);
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }
};

// The first character of `s` (one UTF-8 sequence, or one byte when invalid).
std::size_t first_char_len(std::string_view s) {
  auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  return std::min(n, s.size());
}

bool strip_markdown_into(std::string_view s, std::string& out, std::size_t limit);

std::string_view body_for_snippet(std::string_view text) {
  auto body = strip_frontmatter(text);
  if (auto rest = without_h1_line(body)) return *rest;
  return body;
}

}  // namespace

std::string slug_to_title(std::string_view slug) {
  std::string out;
  for (const auto& piece : text::split(slug, '-')) {
    if (piece.empty()) continue;
    if (!out.empty()) out += ' ';
    auto n = first_char_len(piece);
    out += text::unicode_upper(piece.substr(0, n));
    out += piece.substr(n);
  }
  return out;
}

std::string_view strip_frontmatter(std::string_view text) {
  if (!text::starts_with(text, "---")) return text;
  auto close = text.find("\n---", 3);
  if (close == std::string_view::npos) return text;
  // Leading white space (line breaks included) is removed.
  return text::trim_start_view(text.substr(close + 4));
}

std::optional<std::string_view> without_h1_line(std::string_view text) {
  Lines lines{text};
  std::string_view line;
  while (lines.next(line)) {
    auto t = text::trim_view(line);
    if (t.empty()) continue;
    if (t.size() >= 2 && text::starts_with(t, "# ")) return lines.done ? std::string_view() : lines.rest;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> extract_h1_title(std::string_view text) {
  Lines lines{strip_frontmatter(text)};
  std::string_view line;
  while (lines.next(line)) {
    auto t = text::trim_view(line);
    if (t.empty()) continue;
    if (t.size() < 2 || !text::starts_with(t, "# ")) return std::nullopt;
    auto rest = text::trim_view(t.substr(2));
    if (rest.empty()) return std::nullopt;
    auto title = text::trim(strip_markdown_chars(rest));
    if (title.empty()) return std::nullopt;
    return title;
  }
  return std::nullopt;
}

std::string extract_title(const std::optional<std::string>& fm_title, std::string_view text, std::string_view filename) {
  return title_from(extract_h1_title(text), fm_title, filename);
}

std::string title_from(std::optional<std::string> h1, const std::optional<std::string>& fm_title,
                       std::string_view filename) {
  if (h1) return std::move(*h1);
  if (fm_title && !fm_title->empty()) return *fm_title;
  std::string_view stem = filename;
  if (text::ends_with(stem, ".md")) stem.remove_suffix(3);
  return slug_to_title(stem);
}

std::string strip_markdown_chars(std::string_view s) {
  std::string out;
  strip_markdown_into(s, out, std::string::npos);
  return out;
}

namespace {

// `strip_markdown_chars` of `s` appended to `out`, stopping early (answering true) once
// `out` holds at least `limit` bytes; it stops only at a character boundary of `s`, so what
// it wrote is a beginning of the full result that ends with a whole character.
bool strip_markdown_into(std::string_view s, std::string& out, std::size_t limit) {
  if (limit == std::string::npos) out.reserve(out.size() + s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (out.size() >= limit && (static_cast<unsigned char>(c) & 0xC0) != 0x80) return true;
    if (c == '*' || c == '_' || c == '`' || c == '~') {
      ++i;
      continue;
    }
    if (c == '[' && i + 1 < s.size() && s[i + 1] == '[') {
      auto close = s.find("]]", i + 2);
      if (close != std::string_view::npos) {
        auto inner = s.substr(i + 2, close - i - 2);
        auto bar = inner.find('|');
        out += bar == std::string_view::npos ? inner : inner.substr(bar + 1);
        i = close + 2;
        continue;
      }
      // No closing pair: the rest is the link's inner text.
      auto inner = s.substr(i + 2);
      auto bar = inner.find('|');
      out += bar == std::string_view::npos ? inner : inner.substr(bar + 1);
      break;
    }
    if (c == '[') {
      auto close = s.find(']', i + 1);
      if (close == std::string_view::npos) {
        out += s.substr(i);
        break;
      }
      auto label = s.substr(i + 1, close - i - 1);
      if (close + 1 < s.size() && s[close + 1] == '(') {
        auto paren = s.find(')', close + 2);
        out += label;
        i = paren == std::string_view::npos ? s.size() : paren + 1;
        continue;
      }
      out += '[';
      out += label;
      out += ']';
      i = close + 1;
      continue;
    }
    out += c;
    ++i;
  }
  return false;
}

// The snippet: at most 160 bytes of the stripped text, cut at a character boundary, "...".
std::string cut_snippet(std::string_view snippet) {
  if (snippet.size() <= 160) return std::string(snippet);
  std::size_t cut = 160;
  while (cut > 0 && (static_cast<unsigned char>(snippet[cut]) & 0xC0) == 0x80) --cut;
  std::string out(snippet.substr(0, cut));
  out += "...";
  return out;
}

}  // namespace

std::string_view snippet_body(std::string_view text) { return body_for_snippet(text); }

std::string extract_snippet(std::string_view text) { return snippet_of_body(body_for_snippet(text)); }

std::string snippet_of_body(std::string_view body) {
  // Scratch texts kept per thread: a scan does not allocate them anew for every note.
  thread_local std::string t_joined, t_stripped;
  struct Release {  // a scratch text grown for a large note is given back
    ~Release() {
      if (t_joined.capacity() > (std::size_t{1} << 20)) std::string().swap(t_joined);
      if (t_stripped.capacity() > (std::size_t{1} << 20)) std::string().swap(t_stripped);
    }
  } release;
  std::string& joined = t_joined;
  joined.clear();
  joined.reserve(body.size() + 1);  // lines trimmed, joined by one space: never longer
  auto add = [&](std::string_view piece) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  };
  {
    Lines lines{body};
    std::string_view line;
    while (lines.next(line)) {
      auto t = text::trim_view(line);
      if (t.empty() || t[0] == '#') continue;
      if (t.size() >= 3 && (text::starts_with(t, "```") || text::starts_with(t, "---"))) continue;
      auto item = text::trim_start_view(line);
      if (item.size() >= 2 && (text::starts_with(item, "- ") || text::starts_with(item, "* ") || text::starts_with(item, "+ "))) {
        item = item.substr(2);
      } else {
        auto dot = item.find(". ");
        if (dot != std::string_view::npos && dot < 4 &&
            std::all_of(item.begin(), item.begin() + static_cast<long>(dot), [](char ch) { return ch >= '0' && ch <= '9'; }))
          item = item.substr(dot + 2);
      }
      add(item);
    }
  }
  {
    // Only the first 160 bytes are kept: strip a beginning that is surely longer once
    // trimmed, and the whole text only when that is not enough.
    std::string& stripped = t_stripped;
    stripped.clear();
    if (strip_markdown_into(joined, stripped, 1024)) {
      auto t = text::trim_view(stripped);
      if (t.size() > 160) return cut_snippet(t);
      stripped.clear();
      strip_markdown_into(joined, stripped, std::string::npos);
    }
    auto t = text::trim_view(stripped);
    if (!t.empty()) return cut_snippet(t);
  }
  std::string snippet;
  {
    joined.clear();
    Lines lines{body};
    std::string_view line;
    while (lines.next(line)) {
      auto t = text::trim_view(line);
      std::size_t hashes = 0;
      while (hashes < t.size() && t[hashes] == '#') ++hashes;
      if (hashes == 0 || hashes >= t.size() || t[hashes] != ' ') continue;
      auto rest = text::trim_view(t.substr(hashes + 1));
      if (!rest.empty()) add(rest);
    }
    snippet = text::trim(strip_markdown_chars(joined));
  }
  return cut_snippet(snippet);
}

std::uint32_t count_body_words(std::string_view text) { return count_words_of_body(body_for_snippet(text)); }

std::uint32_t count_words_of_body(std::string_view body) {
  // One pass over the bytes, without branching on word boundaries: `has` tells whether the
  // word being read holds a character other than the marks; a word is counted where it ends.
  enum : unsigned char { kText, kMark, kSpace, kMaybeSpace };
  static const auto kClass = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned char c : std::string_view("#*->_`~|")) t[c] = kMark;
    for (unsigned char c : std::string_view(" \t\n\v\f\r")) t[c] = kSpace;
    for (unsigned c : {0xC2u, 0xE1u, 0xE2u, 0xE3u}) t[c] = kMaybeSpace;  // leads of non-ASCII spaces
    return t;
  }();
  const auto* p = reinterpret_cast<const unsigned char*>(body.data());
  const std::size_t size = body.size();
  std::uint32_t n = 0;
  unsigned has = 0;
  for (std::size_t i = 0; i < size;) {
    unsigned cls = kClass[p[i]];
    if (cls == kMaybeSpace) {
      if (std::size_t ws = text::white_space_len(body, i)) {
        n += has;
        has = 0;
        i += ws;
        continue;
      }
      cls = kText;
    }
    unsigned space = cls == kSpace;
    n += has & space;
    has = (has | static_cast<unsigned>(cls == kText)) & (space ^ 1u);
    ++i;
  }
  return n + has;
}

std::vector<std::string> extract_outgoing_links(std::string_view text) {
  std::vector<std::string> out;
  if (text.size() <= 3) return out;
  // Targets are gathered as views into the text, sorted and made distinct there, and only
  // the distinct ones copied out (string_view orders bytes as std::string does).
  thread_local std::vector<std::string_view> t_targets;
  auto& targets = t_targets;
  targets.clear();
  std::size_t pos = 0;
  for (;;) {
    auto open = text.find("[[", pos);
    if (open == std::string_view::npos) break;
    auto close = text.find("]]", open + 2);
    if (close == std::string_view::npos) break;
    auto inner = text.substr(open + 2, close - open - 2);
    auto bar = inner.find('|');
    auto target = bar == std::string_view::npos ? inner : inner.substr(0, bar);
    if (!target.empty()) targets.push_back(target);
    pos = close + 2;
  }
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  out.reserve(targets.size());
  for (auto t : targets) out.emplace_back(t);
  if (targets.capacity() > 4096) std::vector<std::string_view>().swap(targets);
  return out;
}

}  // namespace parsing

std::string derive_markdown_title_from_content(std::string_view text, std::string_view filename) {
  auto split = split_frontmatter(text);
  auto ex = extract_fm_and_rels(std::move(split.data), text);
  std::optional<std::string> title = ex.frontmatter.empty() ? std::nullopt : ex.frontmatter.title;
  return parsing::extract_title(title, text, filename);
}

namespace {

std::optional<std::string> first_of(const std::optional<StringOrList>& v) {
  if (!v || v->empty()) return std::nullopt;
  return v->front();
}

std::string last_component(const std::string& path) {
  auto slash = path.rfind('/');
  return text::utf8_lossy(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

VaultEntry build_md_entry(const std::string& path, std::string_view text) {
  auto split = split_frontmatter(text);
  auto body = split.body;
  auto ex = extract_fm_and_rels(std::move(split.data), text);
  const auto& fm = ex.frontmatter;
  VaultEntry e;
  e.path = text::utf8_lossy(path);
  e.filename = last_component(path);
  auto h1 = parsing::extract_h1_title(text);
  e.has_h1 = h1.has_value();
  e.title = parsing::title_from(std::move(h1), fm.empty() ? std::nullopt : fm.title, e.filename);
  e.is_a = resolve_is_a(fm.type);
  if (fm.aliases) e.aliases = *fm.aliases;
  if (e.is_a && *e.is_a != "Type") {
    const auto& t = *e.is_a;
    std::string link = text::starts_with(t, "[[") && text::ends_with(t, "]]") ? t : "[[" + text::unicode_lower(t) + "]]";
    ex.relationships["Type"] = {link};
  }
  e.belongs_to = preferred_relationship_refs(ex.relationships, "belongs_to", "Belongs to");
  e.related_to = preferred_relationship_refs(ex.relationships, "related_to", "Related to");
  e.status = first_of(fm.status);
  e.icon = first_of(fm.icon);
  e.color = first_of(fm.color);
  e.sidebar_label = first_of(fm.sidebar_label);
  e.template_ = first_of(fm.template_);
  e.sort = first_of(fm.sort);
  e.view = first_of(fm.view);
  e.archived = fm.archived.value_or(false);
  e.organized = fm.organized.value_or(false);
  e.favorite = fm.favorite.value_or(false);
  e.visible = fm.visible;
  e.order = fm.order;
  e.favorite_index = fm.favorite_index;
  e.note_width = resolve_note_width(fm.width);
  if (fm.list_properties_display) e.list_properties_display = *fm.list_properties_display;
  auto snippet_body = parsing::snippet_body(text);
  e.snippet = parsing::snippet_of_body(snippet_body);
  e.word_count = parsing::count_words_of_body(snippet_body);
  e.outgoing_links = parsing::extract_outgoing_links(body);
  e.relationships = std::move(ex.relationships);
  e.properties = std::move(ex.properties);
  e.file_kind = "markdown";
  return e;
}

namespace {

// Notes are read into a buffer kept per thread, so a scan does not allocate (and clear) a
// new one for each note; a buffer grown for a large note is given back afterwards.
struct ReadBuffer {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  char* reserve(std::size_t n) {
    if (n > capacity) {
      data.reset(new char[n]);
      capacity = n;
    }
    return data.get();
  }
  void release() {
    data.reset();
    capacity = 0;
  }
};
thread_local ReadBuffer t_read_buffer;

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

std::error_code errno_code() { return {errno, std::generic_category()}; }

// The entry of the note open on `fd` (closed here); `meta` is the file's metadata when it was
// read from the descriptor already.
VaultEntry md_entry_from_fd(const std::string& path, int fd, std::optional<FileMetadata> meta,
                            std::optional<GitDates> git_dates) {
  FdCloser closer{fd};
  // Read at most the parse limit; larger notes keep their full size in the entry. The
  // buffer is sized from the file's length (a little more, in case it grows).
  std::size_t want = meta ? static_cast<std::size_t>(meta->size) + 4096 : 65536;
  want = std::min(want, kMaxParsedNoteBytes + 1);
  char* buf = t_read_buffer.reserve(want);
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = ::read(fd, buf + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("Failed to read {}: {}", path, fs::error_text(errno_code()));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  closer.fd = -1;
  std::string_view bytes(buf, got);
  if (bytes.size() > kMaxParsedNoteBytes) {
    bytes = bytes.substr(0, kMaxParsedNoteBytes);
    // Cut back to a character boundary.
    while (!bytes.empty() && (static_cast<unsigned char>(bytes.back()) & 0xC0) == 0x80) bytes.remove_suffix(1);
    if (!bytes.empty() && static_cast<unsigned char>(bytes.back()) >= 0xC0) bytes.remove_suffix(1);
  }
  if (!text::is_valid_utf8(bytes)) fail("Failed to read {}: stream did not contain valid UTF-8", path);
  VaultEntry e = build_md_entry(path, bytes);
  if (t_read_buffer.capacity > (std::size_t{1} << 20)) t_read_buffer.release();
  if (!meta) meta = read_file_metadata(path);
  e.file_size = meta->size;
  e.modified_at = meta->modified;
  e.created_at = meta->created;
  if (git_dates) apply_git_dates(e, *git_dates);
  return e;
}

}  // namespace

void apply_git_dates(VaultEntry& e, const GitDates& git_dates) {
  auto git_modified = static_cast<std::uint64_t>(std::max<std::int64_t>(0, git_dates.second));
  e.modified_at = e.modified_at ? std::max(*e.modified_at, git_modified) : git_modified;
  e.created_at = static_cast<std::uint64_t>(std::max<std::int64_t>(0, git_dates.first));
}

VaultEntry parse_md_file(const std::string& path, std::optional<GitDates> git_dates) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("Failed to read {}: {}", path, fs::error_text(errno_code()));
  return md_entry_from_fd(path, fd, try_read_fd_metadata(fd), git_dates);
}

std::optional<VaultEntry> parse_md_file_if_regular(const std::string& path, std::optional<GitDates> git_dates) {
  // Non-blocking, so that a path that turned into a FIFO since it was listed cannot hang us.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  bool regular = false;
  auto meta = try_read_fd_metadata(fd, &regular);
  if (!meta || !regular) {
    ::close(fd);
    return std::nullopt;
  }
  return md_entry_from_fd(path, fd, std::move(meta), git_dates);
}

}  // namespace velto::vault
