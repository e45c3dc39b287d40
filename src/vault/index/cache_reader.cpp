#include "vault/index/cache_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/parallel.h"
#include "core/text.h"

namespace velto::vault::cache {
namespace {
using json::Json;

// json::parse refuses an object or array opened inside this many others.
constexpr int kMaxDepth = json::ParseOptions{}.max_depth;

// Thrown when the text is anything the general reader must look at.
struct GiveUp {};
[[noreturn]] void give_up() { throw GiveUp{}; }

// Bytes a string may hold as they are: printable ASCII other than '"' and '\\'.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

// True when none of the 8 bytes at `p` ends or escapes a string, is a control byte or
// starts a multi-byte sequence.
inline bool plain8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  constexpr std::uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  const std::uint64_t q = x ^ (ones * '"'), b = x ^ (ones * '\\');
  const std::uint64_t t = ((q - ones) & ~q) | ((b - ones) & ~b) | ((x - ones * 0x20) & ~x) | x;
  return (t & high) == 0;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A JSON number typed as the general reader types it: without fraction or exponent, an
// unsigned value when it has no sign, a signed one when it has, each while it fits;
// otherwise a double.
struct Number {
  enum Kind { Unsigned, Signed, Float } kind;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

// The entry's members in the writer's order.
enum Member : int {
  kPath, kFilename, kTitle, kIsA, kAliases, kBelongsTo, kRelatedTo, kStatus, kArchived, kModifiedAt,
  kCreatedAt, kFileSize, kSnippet, kRelationships, kIcon, kColor, kOrder, kSidebarLabel, kTemplate, kSort,
  kView, kNoteWidth, kVisible, kOrganized, kFavorite, kFavoriteIndex, kWordCount, kOutgoingLinks,
  kProperties, kListPropertiesDisplay, kHasH1, kFileKind, kMemberCount
};
constexpr std::array<std::string_view, kMemberCount> kMemberNames = {
    "path", "filename", "title", "isA", "aliases", "belongsTo", "relatedTo", "status", "archived", "modifiedAt",
    "createdAt", "fileSize", "snippet", "relationships", "icon", "color", "order", "sidebarLabel", "template", "sort",
    "view", "noteWidth", "visible", "organized", "favorite", "favoriteIndex", "wordCount", "outgoingLinks",
    "properties", "listPropertiesDisplay", "hasH1", "fileKind"};
constexpr std::uint64_t bit(int m) { return std::uint64_t{1} << m; }
// Members the general reader requires; the others may be missing.
constexpr std::uint64_t kRequired = bit(kPath) | bit(kFilename) | bit(kTitle) | bit(kAliases) | bit(kBelongsTo) |
                                    bit(kRelatedTo) | bit(kArchived) | bit(kFileSize) | bit(kSnippet) |
                                    bit(kRelationships) | bit(kOrganized) | bit(kFavorite) | bit(kWordCount) |
                                    bit(kHasH1);

// Larger objects go to the general reader: checking for a repeated key here is linear per
// member, so a damaged or hostile file cannot make this reader quadratic.
constexpr std::size_t kMaxObjectMembers = 256;
constexpr std::size_t kMaxUnknownMembers = 32;

// Depths as the general reader counts them: the containers open around a value.
constexpr int kRecordMemberDepth = 1;  // a value inside the record object
constexpr int kEntryMemberDepth = 3;   // a value inside an entry

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  VaultCache record() {
    VaultCache c;
    c.version = 1;  // when missing or null
    if (peek() != '{') give_up();  // the array form and anything else: the general reader
    ++p_;
    bool version = false, vault_path = false, commit = false, entries = false;
    std::vector<std::string> others;
    if (!eat('}')) {
      do {
        std::string_view k = key();
        if (k == "version") {
          once(version);
          if (!null()) c.version = to_u32(number());
        } else if (k == "vault_path") {
          once(vault_path);
          if (!null()) string_into(c.vault_path);
        } else if (k == "commit_hash") {
          once(commit);
          string_into(c.commit_hash);
        } else if (k == "entries") {
          once(entries);
          entry_list(c.entries);
        } else {
          other_member(others, k, kRecordMemberDepth);
        }
      } while (eat(','));
      if (!eat('}')) give_up();
    }
    if (!commit || !entries) give_up();
    ws();
    if (p_ != end_) give_up();
    return c;
  }

  // The text just before the entry array of the writer's form, `{"version":N,
  // "vault_path":…,"commit_hash":…,"entries":`, read into `c`; the caller compares the
  // bytes with what the writer would make of them.
  std::size_t stored_header(StoredCache& c) {
    if (!literal("{\"version\":")) give_up();
    c.version = to_u32(number());
    if (!literal(",\"vault_path\":")) give_up();
    string_into(c.vault_path);
    if (!literal(",\"commit_hash\":")) give_up();
    string_into(c.commit_hash);
    if (!literal(",\"entries\":")) give_up();
    return static_cast<std::size_t>(end_ - p_);
  }

  // The whole text is `entry (',' entry)*`, each entry exactly as the writer makes it.
  void stored_run(std::vector<std::string_view>& texts, std::vector<std::string>& paths,
                  std::vector<std::optional<std::uint64_t>>& modified) {
    VaultEntry e;
    std::string again;
    for (;;) {
      const char* start = p_;
      if (p_ >= end_ || *p_ != '{') give_up();
      e = VaultEntry{};
      entry(e);
      std::string_view text(start, static_cast<std::size_t>(p_ - start));
      again.clear();
      append_json(again, e);
      if (again != text) give_up();
      texts.push_back(text);
      paths.push_back(std::move(e.path));
      modified.push_back(e.modified_at);
      if (p_ == end_) return;
      if (*p_++ != ',') give_up();
    }
  }

  void whole_entry(VaultEntry& e) {
    entry(e);
    if (p_ != end_) give_up();
  }

 private:
  const char* p_;
  const char* end_;
  std::string key_;  // an escaped key, unescaped

  void ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  // The next byte after white space; NUL at the end (a NUL byte there is never valid).
  char peek() {
    ws();
    return p_ < end_ ? *p_ : '\0';
  }
  bool eat(char c) {
    if (peek() != c) return false;
    ++p_;
    return true;
  }
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }
  bool null() { return peek() == 'n' && literal("null"); }
  static void once(bool& seen) {
    if (seen) give_up();  // a member given twice: the general reader names it
    seen = true;
  }

  // --- strings ---

  std::uint32_t hex4() {
    if (end_ - p_ < 4) give_up();
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = *p_++;
      v <<= 4;
      if (is_digit(c)) v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else give_up();
    }
    return v;
  }

  // `p_` just past a backslash.
  void escape(std::string& out) {
    if (p_ >= end_) give_up();
    switch (*p_++) {
      case '"': out += '"'; return;
      case '\\': out += '\\'; return;
      case '/': out += '/'; return;
      case 'b': out += '\b'; return;
      case 'f': out += '\f'; return;
      case 'n': out += '\n'; return;
      case 'r': out += '\r'; return;
      case 't': out += '\t'; return;
      case 'u': {
        std::uint32_t cp = hex4();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A high surrogate counts only with the low one right after it.
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') give_up();
          p_ += 2;
          std::uint32_t lo = hex4();
          if (lo < 0xDC00 || lo > 0xDFFF) give_up();
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          give_up();
        }
        text::append_utf8(out, cp);
        return;
      }
      default: give_up();
    }
  }

  // One well-formed multi-byte UTF-8 sequence at `p_`, copied to `out`.
  void utf8(std::string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(p_);
    const std::size_t left = static_cast<std::size_t>(end_ - p_);
    auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
      return k < left && s[k] >= lo && s[k] <= hi;
    };
    std::size_t n = 0;
    const unsigned char c = s[0];
    if (c >= 0xC2 && c <= 0xDF) n = cont(1) ? 2 : 0;
    else if (c == 0xE0) n = cont(1, 0xA0, 0xBF) && cont(2) ? 3 : 0;
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) n = cont(1) && cont(2) ? 3 : 0;
    else if (c == 0xED) n = cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    else if (c == 0xF0) n = cont(1, 0x90, 0xBF) && cont(2) && cont(3) ? 4 : 0;
    else if (c >= 0xF1 && c <= 0xF3) n = cont(1) && cont(2) && cont(3) ? 4 : 0;
    else if (c == 0xF4) n = cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    if (n == 0) give_up();
    out.append(p_, n);
    p_ += n;
  }

  void scan_plain() {
    while (end_ - p_ >= 8 && plain8(p_)) p_ += 8;
    while (p_ < end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
  }

  // The rest of a string whose opening quote is behind `p_`, unescaped into `out`.
  void string_rest(std::string& out) {
    for (;;) {
      const char* s = p_;
      scan_plain();
      out.append(s, p_);
      if (p_ >= end_) give_up();
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return;
      }
      if (c == '\\') {
        ++p_;
        escape(out);
      } else if (c < 0x20) {
        give_up();
      } else {
        utf8(out);
      }
    }
  }

  void string_into(std::string& out) {
    if (peek() != '"') give_up();
    ++p_;
    out.clear();
    string_rest(out);
  }

  void opt_string(std::optional<std::string>& out) {
    if (null()) return;
    out.emplace();
    string_into(*out);
  }

  // A member name and its colon; a view into the text when it has nothing to unescape.
  std::string_view key() {
    if (peek() != '"') give_up();
    const char* s = ++p_;
    scan_plain();
    std::string_view k;
    if (p_ < end_ && *p_ == '"') {
      k = std::string_view(s, static_cast<std::size_t>(p_ - s));
      ++p_;
    } else {
      p_ = s;
      key_.clear();
      string_rest(key_);
      k = key_;
    }
    if (!eat(':')) give_up();
    return k;
  }

  void string_list(std::vector<std::string>& out) {
    if (!eat('[')) give_up();
    if (eat(']')) return;
    do {
      out.emplace_back();
      string_into(out.back());
    } while (eat(','));
    if (!eat(']')) give_up();
  }

  // --- numbers ---

  Number number() {
    ws();
    const char* s = p_;
    bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ >= end_) give_up();
    if (*p_ == '0') ++p_;
    else if (*p_ >= '1' && *p_ <= '9') while (p_ < end_ && is_digit(*p_)) ++p_;
    else give_up();
    bool integral = true;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ >= end_ || !is_digit(*p_)) give_up();
      while (p_ < end_ && is_digit(*p_)) ++p_;
      integral = false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ >= end_ || !is_digit(*p_)) give_up();
      while (p_ < end_ && is_digit(*p_)) ++p_;
      integral = false;
    }
    Number n{Number::Float};
    if (integral) {
      // An integer out of range becomes a double, as in the general reader.
      if (!negative) {
        auto r = std::from_chars(s, p_, n.u);
        if (r.ec == std::errc() && r.ptr == p_) {
          n.kind = Number::Unsigned;
          return n;
        }
      } else {
        auto r = std::from_chars(s, p_, n.i);
        if (r.ec == std::errc() && r.ptr == p_) {
          n.kind = Number::Signed;
          return n;
        }
      }
    }
    auto r = std::from_chars(s, p_, n.d);
    if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(n.d)) give_up();
    n.kind = Number::Float;
    return n;
  }

  // The general reader's u64, u32 and i64 rules; any refusal is the general reader's to word.
  static std::uint64_t to_u64(const Number& n) {
    if (n.kind == Number::Unsigned) return n.u;
    if (n.kind == Number::Signed && n.i == 0) return 0;  // "-0"
    give_up();
  }
  static std::uint32_t to_u32(const Number& n) {
    std::uint64_t u = to_u64(n);
    if (u > 0xFFFFFFFFull) give_up();
    return static_cast<std::uint32_t>(u);
  }
  static std::int64_t to_i64(const Number& n) {
    if (n.kind == Number::Signed) return n.i;
    if (n.kind == Number::Unsigned && n.u <= static_cast<std::uint64_t>(INT64_MAX))
      return static_cast<std::int64_t>(n.u);
    give_up();
  }

  bool boolean() {
    char c = peek();
    if (c == 't' && literal("true")) return true;
    if (c == 'f' && literal("false")) return false;
    give_up();
  }

  // --- any value, as the general reader builds it (free-form properties, unknown members) ---

  Json value(int depth) {
    switch (peek()) {
      case '{': {
        if (depth >= kMaxDepth) give_up();
        ++p_;
        Json o = Json::object();
        if (eat('}')) return o;
        do {
          std::string k(key());
          Json v = value(depth + 1);
          if (!o.emplace(std::move(k), std::move(v)).second) give_up();  // a key given twice
          if (o.size() > kMaxObjectMembers) give_up();
        } while (eat(','));
        if (!eat('}')) give_up();
        return o;
      }
      case '[': {
        if (depth >= kMaxDepth) give_up();
        ++p_;
        Json a = Json::array();
        if (eat(']')) return a;
        do a.push_back(value(depth + 1));
        while (eat(','));
        if (!eat(']')) give_up();
        return a;
      }
      case '"': {
        std::string s;
        string_into(s);
        return Json(std::move(s));
      }
      case 't': case 'f': return Json(boolean());
      case 'n':
        if (!literal("null")) give_up();
        return Json(nullptr);
      default: {
        Number n = number();
        if (n.kind == Number::Unsigned) return Json(n.u);
        if (n.kind == Number::Signed) return Json(n.i);
        return Json(n.d);
      }
    }
  }

  // A member neither reader knows: read to check it (and its keys) as the general reader
  // would, then dropped.
  void other_member(std::vector<std::string>& seen, std::string_view k, int depth) {
    if (seen.size() >= kMaxUnknownMembers) give_up();
    for (const auto& s : seen)
      if (s == k) give_up();
    seen.emplace_back(k);
    (void)value(depth);
  }

  // --- the entries ---

  void entry_list(std::vector<VaultEntry>& out) {
    if (!eat('[')) give_up();
    if (eat(']')) return;
    do {
      out.emplace_back();
      entry(out.back());
    } while (eat(','));
    if (!eat(']')) give_up();
  }

  int member_index(std::string_view k, int expected) {
    if (expected < kMemberCount && kMemberNames[static_cast<std::size_t>(expected)] == k) return expected;
    for (int m = 0; m < kMemberCount; ++m)
      if (kMemberNames[static_cast<std::size_t>(m)] == k) return m;
    return -1;
  }

  void entry(VaultEntry& e) {
    if (peek() != '{') give_up();
    ++p_;
    std::uint64_t seen = 0;
    std::vector<std::string> others;
    int expected = 0;
    if (!eat('}')) {
      do {
        std::string_view k = key();
        int m = member_index(k, expected);
        if (m < 0) {
          other_member(others, k, kEntryMemberDepth);
          continue;
        }
        if (seen & bit(m)) give_up();
        seen |= bit(m);
        expected = m + 1;
        member(e, static_cast<Member>(m));
      } while (eat(','));
      if (!eat('}')) give_up();
    }
    if ((seen & kRequired) != kRequired) give_up();
  }

  void opt_u64(std::optional<std::uint64_t>& out) {
    if (!null()) out = to_u64(number());
  }
  void opt_i64(std::optional<std::int64_t>& out) {
    if (!null()) out = to_i64(number());
  }

  void member(VaultEntry& e, Member m) {
    switch (m) {
      case kPath: return string_into(e.path);
      case kFilename: return string_into(e.filename);
      case kTitle: return string_into(e.title);
      case kIsA: return opt_string(e.is_a);
      case kAliases: return string_list(e.aliases);
      case kBelongsTo: return string_list(e.belongs_to);
      case kRelatedTo: return string_list(e.related_to);
      case kStatus: return opt_string(e.status);
      case kArchived: e.archived = boolean(); return;
      case kModifiedAt: return opt_u64(e.modified_at);
      case kCreatedAt: return opt_u64(e.created_at);
      case kFileSize: e.file_size = to_u64(number()); return;
      case kSnippet: return string_into(e.snippet);
      case kRelationships: {
        if (!eat('{')) give_up();
        if (eat('}')) return;
        do {
          auto [it, added] = e.relationships.try_emplace(std::string(key()));
          if (!added) give_up();
          string_list(it->second);
        } while (eat(','));
        if (!eat('}')) give_up();
        return;
      }
      case kIcon: return opt_string(e.icon);
      case kColor: return opt_string(e.color);
      case kOrder: return opt_i64(e.order);
      case kSidebarLabel: return opt_string(e.sidebar_label);
      case kTemplate: return opt_string(e.template_);
      case kSort: return opt_string(e.sort);
      case kView: return opt_string(e.view);
      case kNoteWidth: return opt_string(e.note_width);
      case kVisible:
        if (!null()) e.visible = boolean();
        return;
      case kOrganized: e.organized = boolean(); return;
      case kFavorite: e.favorite = boolean(); return;
      case kFavoriteIndex: return opt_i64(e.favorite_index);
      case kWordCount: e.word_count = to_u32(number()); return;
      case kOutgoingLinks: return string_list(e.outgoing_links);
      case kProperties:
        if (peek() != '{') give_up();
        e.properties = value(kEntryMemberDepth);
        return;
      case kListPropertiesDisplay: return string_list(e.list_properties_display);
      case kHasH1: e.has_h1 = boolean(); return;
      case kFileKind: return string_into(e.file_kind);
      case kMemberCount: break;
    }
    give_up();
  }
};

}  // namespace

std::optional<StoredCache> read_cache_stored(std::string_view bytes) {
  StoredCache c;
  std::string_view body;
  try {
    std::size_t left = Reader(bytes).stored_header(c);
    std::size_t header_size = bytes.size() - left;
    if (bytes.substr(0, header_size) != cache_header(c.version, c.vault_path, c.commit_hash)) return std::nullopt;
    std::string_view rest = bytes.substr(header_size);
    if (rest.size() < 3 || rest.front() != '[' || rest.substr(rest.size() - 2) != "]}") return std::nullopt;
    c.entries_json = rest.substr(0, rest.size() - 1);
    body = rest.substr(1, rest.size() - 3);
  } catch (const GiveUp&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (body.empty()) return c;

  // Pieces of the array cut before an entry's first member. In valid JSON `{"path":` can
  // only open an object (a string cannot hold an unescaped quote), and every piece is
  // checked on its own, so a cut in a wrong place only fails the check.
  constexpr std::string_view kCut = ",{\"path\":";
  constexpr std::size_t kPieceBytes = 256 * 1024;
  std::vector<std::size_t> starts{0};
  for (std::size_t at = kPieceBytes; at < body.size(); at += kPieceBytes) {
    if (at <= starts.back()) continue;
    auto cut = body.find(kCut, at);
    if (cut == std::string_view::npos) break;
    starts.push_back(cut + 1);
    at = cut;
  }
  struct Piece {
    std::vector<std::string_view> texts;
    std::vector<std::string> paths;
    std::vector<std::optional<std::uint64_t>> modified;
    bool ok = false;
  };
  std::vector<Piece> pieces(starts.size());
  parallel::parallel_for(
      pieces.size(),
      [&](std::size_t i) {
        std::size_t from = starts[i];
        std::size_t to = i + 1 < starts.size() ? starts[i + 1] - 1 : body.size();
        try {
          Reader(body.substr(from, to - from)).stored_run(pieces[i].texts, pieces[i].paths, pieces[i].modified);
          pieces[i].ok = true;
        } catch (...) {
        }
      },
      2);
  std::size_t n = 0;
  for (const auto& p : pieces) {
    if (!p.ok) return std::nullopt;
    n += p.texts.size();
  }
  c.entry_json.reserve(n);
  c.paths.reserve(n);
  c.modified_at.reserve(n);
  for (auto& p : pieces) {
    c.entry_json.insert(c.entry_json.end(), p.texts.begin(), p.texts.end());
    for (auto& path : p.paths) c.paths.push_back(std::move(path));
    c.modified_at.insert(c.modified_at.end(), p.modified.begin(), p.modified.end());
  }
  return c;
}

std::vector<VaultEntry> stored_entries(const StoredCache& c) {
  std::vector<VaultEntry> out(c.entry_json.size());
  // Each text was read once already: it reads again the same way.
  parallel::parallel_for(
      out.size(),
      [&](std::size_t i) {
        try {
          Reader(c.entry_json[i]).whole_entry(out[i]);
        } catch (...) {
        }
      },
      256);
  return out;
}

std::optional<VaultCache> read_cache_fast(std::string_view bytes) {
  try {
    return Reader(bytes).record();
  } catch (const GiveUp&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace velto::vault::cache
