/*
 * Reads YAML into a JSON value tree and writes such a tree back as YAML. Parsing first offers the
 * text to a line-based reader; when that gives up, the whole text goes to a reader of libyaml
 * events, which is where errors are worded. Both readers and the emitter share
 * `resolve_plain_scalar`: it types unquoted words when reading and decides whether a text needs
 * quotes when writing, so a change to it affects all three. Both readers hold their node count and
 * depth to the same options.
 */
#include "core/yaml.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <yaml.h>

namespace velto::yaml {
namespace {
using json::Json;

// An empty rest counts as a failure, so a lone "+" or "0x" is not taken for a number.
bool all_of(std::string_view s, std::size_t from, bool (*pred)(char)) {
  if (from >= s.size()) return false;
  for (std::size_t i = from; i < s.size(); ++i)
    if (!pred(s[i])) return false;
  return true;
}
bool is_dec(char c) { return c >= '0' && c <= '9'; }
bool is_oct(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Takes an optional sign, then hex, octal or decimal digits. "0x1F" gives 31, "-0o17" gives -15
// and "007" is decimal 7; anything else gives nothing, and the caller tries other types.
std::optional<Json> parse_int(std::string_view s) {
  std::string t(s);
  int base = 10;
  std::size_t start = 0;
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    start = 1;
  }
  if (t.compare(start, 2, "0x") == 0 && all_of(t, start + 2, is_hex)) base = 16, start += 2;
  else if (t.compare(start, 2, "0o") == 0 && all_of(t, start + 2, is_oct)) base = 8, start += 2;
  else if (!all_of(t, start, is_dec)) return std::nullopt;
  std::string digits = t.substr(start);
  // strtoull reports overflow through errno and does not clear it on success, so an old value
  // would be mistaken for one.
  errno = 0;
  char* end = nullptr;
  unsigned long long u = std::strtoull(digits.c_str(), &end, base);
  if (errno == ERANGE) return Json(std::strtod(t.c_str(), nullptr));  // too wide: a float
  if (neg) {
    // The lowest signed value has the magnitude 9223372036854775808, so only larger ones become
    // floats. Subtracting from zero wraps in unsigned arithmetic, which turns 5 into -5 and also
    // gets that lowest value right.
    if (u > 9223372036854775808ULL) return Json(-static_cast<double>(u));
    return Json(static_cast<std::int64_t>(0 - u));
  }
  if (u <= 9223372036854775807ULL) return Json(static_cast<std::int64_t>(u));
  // Values above the signed range that still fit 64 bits stay exact as unsigned numbers.
  return Json(static_cast<std::uint64_t>(u));
}

// Checks the shape before strtod is used, because strtod also takes words such as "nan" and
// "infinity". "1.", ".5" and "-2.5E-1" pass; ".", "1e" and "1.2.3" do not. Whole numbers pass too,
// but `parse_int` has claimed them earlier.
bool is_float_text(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && is_dec(s[i])) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_dec(s[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && is_dec(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// The text a mapping key stands for in the value tree; false for a key that is not a scalar.
bool key_text(const Json& key, std::string& out) {
  // Keys are typed before they become text, so their spelling is lost: 0x10 gives "16", True gives
  // "true" and ~ gives "null".
  if (key.is_string()) out = key.get<std::string>();
  else if (key.is_null()) out = "null";
  else if (key.is_primitive()) out = key.dump();
  else return false;
  return true;
}

// Pulls events from libyaml one at a time and builds the tree by recursion. The current event is
// owned here and must be released before the next is read. libyaml reads straight from the
// caller's text, so that text must outlive the reader.
class Reader {
 public:
  Reader(std::string_view text, const ParseOptions& o) : opts_(o) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  ~Reader() {
    if (have_event_) yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }

  // Failures inside the reader are thrown and turned into an empty result here. `error` is written
  // only on failure and may be null.
  std::optional<Json> document(std::string* error) {
    try {
      expect(YAML_STREAM_START_EVENT);
      next();
      // A stream without a document is the value null, not an error.
      if (event_.type == YAML_STREAM_END_EVENT) return Json(nullptr);
      if (event_.type != YAML_DOCUMENT_START_EVENT) throw std::runtime_error("expected a document");
      next();
      Json value = node(0);
      // `node` leaves the last event of its value current, so one step forward must reach the end
      // of the document.
      next();
      if (event_.type != YAML_DOCUMENT_END_EVENT) throw std::runtime_error("expected the end of the document");
      next();
      if (event_.type != YAML_STREAM_END_EVENT)
        throw std::runtime_error("deserializing from YAML containing more than one document is not supported");
      return value;
    } catch (const std::exception& e) {
      if (error) *error = e.what();
      return std::nullopt;
    }
  }

 private:
  void next() {
    if (have_event_) yaml_event_delete(&event_);
    // Cleared before parsing, so that after a failed parse the destructor does not release the
    // same event again.
    have_event_ = false;
    if (!yaml_parser_parse(&parser_, &event_)) {
      std::string what = parser_.problem ? parser_.problem : "invalid YAML";
      // libyaml counts lines and columns from 0, hence the + 1.
      throw std::runtime_error(fmt::format("{} at line {} column {}", what, parser_.problem_mark.line + 1,
                                           parser_.problem_mark.column + 1));
    }
    have_event_ = true;
  }
  void expect(yaml_event_type_t t) {
    next();
    if (event_.type != t) throw std::runtime_error("unexpected YAML event");
  }
  void count() {
    if (++nodes_ > opts_.max_nodes) throw std::runtime_error("YAML document is too large");
  }

  // An absent tag or anchor is a null pointer in libyaml; it becomes an empty string, which the
  // callers read as "none".
  static std::string str(const yaml_char_t* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

  Json scalar() {
    // Built from the length, because a quoted scalar can contain a zero byte.
    std::string value(reinterpret_cast<const char*>(event_.data.scalar.value), event_.data.scalar.length);
    std::string tag = str(event_.data.scalar.tag);
    // Quoted and block scalars are texts, and so is anything tagged as one; other tags
    // are looked through.
    if (tag == "tag:yaml.org,2002:str" || event_.data.scalar.style != YAML_PLAIN_SCALAR_STYLE) return Json(value);
    return resolve_plain_scalar(value);
  }

  // Reads the node that starts at the current event; leaves its last event current.
  Json node(int depth) {
    // The top value has depth 0, so in "a: [1]" the sequence is at 1 and the number at 2. This
    // also bounds the recursion.
    if (depth > opts_.max_depth) throw std::runtime_error("recursion limit exceeded");
    count();
    Json out;
    std::string anchor;
    switch (event_.type) {
      case YAML_ALIAS_EVENT: {
        auto it = anchors_.find(str(event_.data.alias.anchor));
        if (it == anchors_.end()) throw std::runtime_error("unknown anchor");
        // An alias is charged for what it copies, before the copy is made. Otherwise a short text
        // with aliases to lists of aliases could grow into a huge tree. With [x, y] behind the
        // anchor, 2 is added to the 1 already counted for the alias.
        nodes_ += it->second.second;
        if (nodes_ > opts_.max_nodes) throw std::runtime_error("YAML document is too large");
        return it->second.first;
      }
      case YAML_SCALAR_EVENT:
        anchor = str(event_.data.scalar.anchor);
        out = scalar();
        break;
      case YAML_SEQUENCE_START_EVENT: {
        anchor = str(event_.data.sequence_start.anchor);
        std::size_t before = nodes_;
        out = Json::array();
        for (;;) {
          next();
          if (event_.type == YAML_SEQUENCE_END_EVENT) break;
          out.push_back(node(depth + 1));
        }
        // Stored once the sequence is complete, so an alias inside it cannot refer to the
        // unfinished sequence.
        if (!anchor.empty()) anchors_[anchor] = {out, nodes_ - before};
        return out;
      }
      case YAML_MAPPING_START_EVENT: {
        anchor = str(event_.data.mapping_start.anchor);
        std::size_t before = nodes_;
        out = Json::object();
        for (;;) {
          next();
          if (event_.type == YAML_MAPPING_END_EVENT) break;
          Json key = node(depth + 1);
          std::string k;
          if (!key_text(key, k)) throw std::runtime_error("mapping keys must be scalars");
          next();
          Json value = node(depth + 1);
          // Compared after conversion to text, so 1 and "1" clash as keys. A "<<" key is stored
          // like any other, without merging.
          if (out.contains(k)) throw std::runtime_error(fmt::format("duplicate entry with key \"{}\"", k));
          out[k] = std::move(value);
        }
        if (!anchor.empty()) anchors_[anchor] = {out, nodes_ - before};
        return out;
      }
      default:
        throw std::runtime_error("unexpected YAML event");
    }
    if (!anchor.empty()) anchors_[anchor] = {out, 1};
    return out;
  }

  ParseOptions opts_;
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool have_event_ = false;
  std::size_t nodes_ = 0;
  // Finished anchored values, each with the number an alias adds to the node count. A repeated
  // anchor name replaces the earlier value, so an alias gets the latest one.
  std::map<std::string, std::pair<Json, std::size_t>> anchors_;
};

// Feeds events to libyaml and collects its output in `out`. Call `begin`, then `value` once, then
// `end`; the output is buffered, so `out` is complete only after `end`. libyaml holds a pointer to
// this object, so it must not be copied or moved.
class Emitter {
 public:
  Emitter() {
    yaml_emitter_initialize(&e_);
    yaml_emitter_set_output(&e_, &Emitter::write, this);
    yaml_emitter_set_unicode(&e_, 1);
    // A negative width turns off line folding, so long texts stay on one line.
    yaml_emitter_set_width(&e_, -1);
    yaml_emitter_set_indent(&e_, 2);
  }
  ~Emitter() { yaml_emitter_delete(&e_); }

  void emit(yaml_event_t& ev) {
    // libyaml takes over the event whether or not the call succeeds, so the callers must not
    // delete it.
    if (!yaml_emitter_emit(&e_, &ev)) throw std::runtime_error(e_.problem ? e_.problem : "emitter error");
  }
  void begin() {
    yaml_event_t ev;
    yaml_stream_start_event_initialize(&ev, YAML_UTF8_ENCODING);
    emit(ev);
    // The last argument marks the start as implicit, which asks for no "---" line.
    yaml_document_start_event_initialize(&ev, nullptr, nullptr, nullptr, 1);
    emit(ev);
  }
  void end() {
    yaml_event_t ev;
    yaml_document_end_event_initialize(&ev, 1);
    emit(ev);
    yaml_stream_end_event_initialize(&ev);
    emit(ev);
  }
  void scalar(const std::string& s, yaml_scalar_style_t style) {
    yaml_event_t ev;
    // The two flags let the tag be left out for both plain and quoted forms.
    yaml_scalar_event_initialize(&ev, nullptr, nullptr, reinterpret_cast<const yaml_char_t*>(s.data()),
                                 static_cast<int>(s.size()), 1, 1, style);
    emit(ev);
  }
  void plain(const std::string& s) { scalar(s, YAML_PLAIN_SCALAR_STYLE); }
  // A text: plain where it reads back as this text, quoted where it would not, a
  // literal block when it holds a line break.
  void text(const std::string& s) {
    if (s.find('\n') != std::string::npos) return scalar(s, YAML_LITERAL_SCALAR_STYLE);
    // The text is put through the reader's own rules: "123" would come back as a number and "~" as
    // null, so both get quotes. Otherwise libyaml picks the style, and it can still add quotes for
    // texts with special characters.
    auto back = yaml::resolve_plain_scalar(s);
    if (!back.is_string() || back.get<std::string>() != s) return scalar(s, YAML_SINGLE_QUOTED_SCALAR_STYLE);
    scalar(s, YAML_ANY_SCALAR_STYLE);
  }
  void map_start() {
    yaml_event_t ev;
    yaml_mapping_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
    emit(ev);
  }
  void map_end() {
    yaml_event_t ev;
    yaml_mapping_end_event_initialize(&ev);
    emit(ev);
  }
  void seq_start(bool flow) {
    yaml_event_t ev;
    yaml_sequence_start_event_initialize(&ev, nullptr, nullptr, 1, flow ? YAML_FLOW_SEQUENCE_STYLE : YAML_BLOCK_SEQUENCE_STYLE);
    emit(ev);
  }
  void seq_end() {
    yaml_event_t ev;
    yaml_sequence_end_event_initialize(&ev);
    emit(ev);
  }
  void value(const Json& v) {
    if (v.is_null()) return plain("null");
    if (v.is_boolean()) return plain(v.get<bool>() ? "true" : "false");
    if (v.is_number_integer() || v.is_number_unsigned()) return plain(v.dump());
    if (v.is_number_float()) {
      double d = v.get<double>();
      // The reader turns this and the infinities into null, so they do not survive a round trip.
      if (std::isnan(d)) return plain(".nan");
      if (std::isinf(d)) return plain(d > 0 ? ".inf" : "-.inf");
      std::string s = v.dump();
      // A float printed without a point or an exponent would read back as an integer.
      if (s.find_first_of(".eE") == std::string::npos) s += ".0";
      return plain(s);
    }
    if (v.is_string()) return text(v.get<std::string>());
    if (v.is_array()) {
      // Block style has no way to show an empty sequence, so that case is written as "[]"; empty
      // mappings become "{}" for the same reason.
      seq_start(v.empty());
      for (auto& x : v) value(x);
      return seq_end();
    }
    if (v.empty()) {
      yaml_event_t ev;
      yaml_mapping_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_FLOW_MAPPING_STYLE);
      emit(ev);
      return map_end();
    }
    map_start();
    for (auto it = v.begin(); it != v.end(); ++it) {
      text(it.key());
      value(it.value());
    }
    map_end();
  }
  std::string out;

 private:
  // libyaml may deliver the output in several pieces, so each is appended. Returning 1 reports
  // success.
  static int write(void* data, unsigned char* buffer, size_t size) {
    static_cast<Emitter*>(data)->out.append(reinterpret_cast<char*>(buffer), size);
    return 1;
  }
  yaml_emitter_t e_;
};

}  // namespace

// Integers are tried before floats because the float test accepts them too. "12" gives an integer
// and "1e3" the float 1000, while "yes" and "2026-06-03" match no rule and stay texts.
Json resolve_plain_scalar(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  if (auto i = parse_int(s)) return *i;
  // The sign is dropped for the infinity test alone: "-.inf" is null, but "+.nan" stays a text.
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body == ".inf" || body == ".Inf" || body == ".INF" || s == ".nan" || s == ".NaN" || s == ".NAN")
    return nullptr;  // not finite: JSON has no such number
  if (is_float_text(s)) {
    double d = std::strtod(std::string(s).c_str(), nullptr);
    // A well-formed number can still be too large for a double: "1e999" becomes infinite and so
    // null.
    if (!std::isfinite(d)) return nullptr;
    return d;
  }
  return std::string(s);
}

std::optional<Json> parse_with_libyaml(std::string_view text, std::string* error, const ParseOptions& options) {
  Reader r(text, options);
  return r.document(error);
}

std::optional<Json> parse(std::string_view text, std::string* error, const ParseOptions& options) {
  // Most frontmatter is a handful of "key: value" lines; those are read without setting
  // up libyaml's parser, whose buffers cost more than the reading itself.
  Json simple;
  // False means "not sure", not "malformed", so no error is set here.
  if (parse_simple(text, simple, options)) return simple;
  return parse_with_libyaml(text, error, options);
}

}  // namespace velto::yaml

namespace velto::yaml {

// Throws when libyaml refuses an event.
std::string emit(const Json& value) {
  Emitter e;
  e.begin();
  e.value(value);
  e.end();
  return e.out;
}

}  // namespace velto::yaml

// The fast reader of simple documents. It answers only when it is sure libyaml would read
// the document the same way; every doubt (an indicator, a comment after a value, an escape,
// a tab, a character libyaml treats as a line break, ...) makes it give up.
namespace velto::yaml {
namespace {

// Handles one mapping at the left margin whose values are on the key's line or in a block sequence
// below it. It keeps a view of the text and a reference to the options, so both must outlive it.
class SimpleReader {
 public:
  SimpleReader(std::string_view text, const ParseOptions& o) : text_(text), opts_(o) {}

  bool read(Json& out) {
    if (!characters_ok()) return false;
    Json doc = Json::object();
    // The mapping itself is the first node.
    nodes_ = 1;
    std::string pending;        // key whose value is on the lines below
    bool have_pending = false;
    Json items;                 // its block sequence
    std::size_t item_indent = 0;
    bool have_items = false;
    bool any_key = false;
    // Stores the key that was waiting for lines below it, with its items, or null if none came.
    // For "tags:", "  - a", "  - b", "title: x", the items collect under `tags` until the title
    // line triggers this.
    auto flush = [&] {
      if (!have_pending) return;
      doc[pending] = have_items ? std::move(items) : Json(nullptr);
      have_pending = false;
      have_items = false;
    };
    std::size_t pos = 0;
    // The position goes one past the size to end the loop; a position equal to the size gives a
    // last empty line, which is skipped as blank.
    while (pos <= text_.size()) {
      auto nl = text_.find('\n', pos);
      std::string_view line = text_.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      pos = nl == std::string_view::npos ? text_.size() + 1 : nl + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::size_t indent = 0;
      while (indent < line.size() && line[indent] == ' ') ++indent;
      if (indent == line.size()) continue;  // blank
      if (line[indent] == '#') continue;    // a comment line
      if (line[indent] == '-' && (indent + 1 == line.size() || line[indent + 1] == ' ')) {
        // A block sequence item of the key above.
        if (!have_pending || indent + 1 == line.size()) return false;
        if (!have_items) {
          items = Json::array();
          // The first item sets the column for the rest. It may be 0, since YAML lets a sequence
          // start at the margin of its key.
          item_indent = indent;
          have_items = true;
        } else if (indent != item_indent) {
          return false;
        }
        Json item;
        // The mapping is at depth 0 and the sequence at 1, so its items are at 2.
        if (!block_value(trim_spaces(line.substr(indent + 2)), item, 2)) return false;
        items.push_back(std::move(item));
        continue;
      }
      if (indent != 0) return false;  // a nested mapping, a continuation line, ...
      // Must come before the duplicate test, so that the key just finished is already in `doc`.
      flush();
      std::string key;
      std::size_t after = 0;
      if (!read_key(line, key, after)) return false;
      if (doc.contains(key) || (have_pending && pending == key)) return false;  // libyaml reports duplicates
      // Counts the key and its value together; sequence items add themselves. "a: 1" with "b: [x,
      // y]" makes 1 + 2 + 2 + 2 = 7, as the event reader counts it.
      nodes_ += 2;
      any_key = true;
      auto value = trim_spaces(line.substr(after));
      if (value.empty()) {
        pending = std::move(key);
        have_pending = true;
        continue;
      }
      Json v;
      if (!block_value(value, v, 1)) return false;
      doc[key] = std::move(v);
    }
    flush();
    // Going over a limit also just gives up, which leaves the error message to the event reader.
    // So does a text without keys, such as an empty one.
    if (!any_key || nodes_ > opts_.max_nodes || max_depth_ > opts_.max_depth) return false;
    out = std::move(doc);
    return true;
  }

 private:
  static std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  }
  // The dash is in this set, so callers that want to accept "-5" test for a dash before asking.
  static bool is_indicator(char c) {
    return std::string_view("-?:,[]{}#&*!|>'\"%@`").find(c) != std::string_view::npos;
  }

  // Printable ASCII, line feeds (a carriage return only before one) and the non-ASCII
  // characters libyaml reads as ordinary ones: no tab, no control character, no NEL,
  // line or paragraph separator, byte-order mark or non-character.
  bool characters_ok() const {
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t n = text_.size();
    for (std::size_t i = 0; i < n;) {
      unsigned char b = p[i];
      if (b < 0x80) {
        if (b == '\n' || (b >= 0x20 && b < 0x7F)) ++i;
        else if (b == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
        else return false;
        continue;
      }
      char32_t cp;
      std::size_t len;
      if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1F;
      else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0F;
      else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07;
      else return false;
      if (i + len > n) return false;
      for (std::size_t k = 1; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (p[i + k] & 0x3F);
      }
      static const char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
      // The minimum refuses encodings longer than needed: "\xC0\xAF" decodes to 0x2F, below the
      // 0x80 that two bytes must reach.
      if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      if (cp < 0xA0 || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return false;
      i += len;
    }
    return true;
  }

  // A key at the left margin and its ":"; `after` is where the value starts.
  bool read_key(std::string_view line, std::string& key, std::size_t& after) {
    std::size_t colon;
    if (line[0] == '"' || line[0] == '\'') {
      std::size_t end = 0;
      if (!quoted(line, 0, key, end)) return false;
      colon = end;
      if (colon >= line.size() || line[colon] != ':') return false;
    } else {
      // Leaves the document markers "---" and "..." to libyaml, along with other keys that begin
      // this way. The line is never empty here, because blank lines were skipped.
      if (is_indicator(line[0]) || line[0] == '.') return false;
      colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0 || line[colon - 1] == ' ') return false;
      auto k = line.substr(0, colon);
      if (k.find_first_of("#,[]{}\"'") != std::string_view::npos) return false;
      // Uses the same conversion as the event reader, so both give the same text for a key such as
      // 1 or True.
      if (!key_text(resolve_plain_scalar(k), key)) return false;
    }
    if (colon > 128) return false;  // libyaml limits the length of a key on one line
    if (colon + 1 < line.size() && line[colon + 1] != ' ') return false;
    after = colon + 1;
    return true;
  }

  // A quoted scalar starting at s[at]; `end` is just past its closing quote. Single quotes
  // take '' for a quote; double quotes give up on any backslash (escapes are libyaml's).
  static bool quoted(std::string_view s, std::size_t at, std::string& out, std::size_t& end) {
    char q = s[at];
    out.clear();
    std::size_t i = at + 1;
    for (;;) {
      auto next = s.find_first_of(q == '"' ? std::string_view("\"\\") : std::string_view("'"), i);
      if (next == std::string_view::npos || s[next] == '\\') return false;
      out.append(s.substr(i, next - i));
      // For 'it''s' the first stop adds "it", the doubled quote adds one quote, and the next round
      // adds "s".
      if (q == '\'' && next + 1 < s.size() && s[next + 1] == '\'') {
        out += '\'';
        i = next + 2;
        continue;
      }
      end = next + 1;
      return true;
    }
  }

  void note_node(int depth) {
    ++nodes_;
    if (depth > max_depth_) max_depth_ = depth;
  }

  // The value after "key: " or "- ": a quoted scalar, a flow sequence or a plain scalar.
  bool block_value(std::string_view v, Json& out, int depth) {
    if (v.empty()) return false;
    // Depth 1 is a value beside its key, which `read` has already counted; only its depth is
    // noted.
    if (depth > 1) note_node(depth);
    else max_depth_ = std::max(max_depth_, depth);
    if (v[0] == '"' || v[0] == '\'') {
      std::string s;
      std::size_t end = 0;
      // Anything after the closing quote, such as a comment, makes the reader give up.
      if (!quoted(v, 0, s, end) || end != v.size()) return false;
      out = std::move(s);
      return true;
    }
    if (v[0] == '[') {
      std::size_t i = 0;
      if (!flow_sequence(v, i, out, depth) || i != v.size()) return false;
      return true;
    }
    if (v[0] == '-') {
      // A lone dash or "- x" would open another sequence, while "-5" goes on as a plain value.
      if (v.size() < 2 || v[1] == ' ') return false;
    } else if (is_indicator(v[0])) {
      return false;
    }
    if (v.back() == ':' || v.find(": ") != std::string_view::npos || v.find(" #") != std::string_view::npos)
      return false;
    out = resolve_plain_scalar(v);
    return true;
  }

  // "[a, 'b', [c]]" from s[i]; leaves i just past the closing bracket.
  bool flow_sequence(std::string_view s, std::size_t& i, Json& out, int depth) {
    // Limits the recursion here whatever the options allow; deeper nesting goes to libyaml.
    if (depth > 16) return false;
    auto spaces = [&] {
      while (i < s.size() && s[i] == ' ') ++i;
    };
    out = Json::array();
    ++i;  // "["
    spaces();
    if (i < s.size() && s[i] == ']') {
      ++i;
      return true;
    }
    for (;;) {
      spaces();
      if (i >= s.size()) return false;
      Json item;
      // Counts the item before it is read, so a nested sequence must not count itself again.
      note_node(depth + 1);
      if (s[i] == '[') {
        if (!flow_sequence(s, i, item, depth + 1)) return false;
      } else if (s[i] == '"' || s[i] == '\'') {
        std::string t;
        std::size_t end = 0;
        if (!quoted(s, i, t, end)) return false;
        item = std::move(t);
        i = end;
      } else {
        if (s[i] == '-') {
          if (i + 1 >= s.size() || s[i + 1] == ' ' || s[i + 1] == ',' || s[i + 1] == ']') return false;
        } else if (is_indicator(s[i])) {
          return false;
        }
        // A plain item runs to the next comma or bracket. In "[a, 'b']" it stops at the comma
        // after "a"; the quoted item is read by `quoted` instead, so it may contain commas.
        auto stop = s.find_first_of(",]", i);
        if (stop == std::string_view::npos) return false;
        auto text = s.substr(i, stop - i);
        if (text.find_first_of(":#[]{}\"'") != std::string_view::npos) return false;
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        if (text.empty()) return false;
        item = resolve_plain_scalar(text);
        i = stop;
      }
      out.push_back(std::move(item));
      spaces();
      if (i >= s.size()) return false;
      if (s[i] == ']') {
        ++i;
        return true;
      }
      if (s[i] != ',') return false;
      ++i;
      spaces();
      if (i >= s.size() || s[i] == ']' || s[i] == ',') return false;  // no empty or trailing entries
    }
  }

  std::string_view text_;
  const ParseOptions& opts_;
  std::size_t nodes_ = 0;
  int max_depth_ = 0;
};

}  // namespace

// `out` is written only when the whole text was read, so it is unchanged after false.
bool parse_simple(std::string_view text, Json& out, const ParseOptions& options) {
  return SimpleReader(text, options).read(out);
}

}  // namespace velto::yaml
