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

bool all_of(std::string_view s, std::size_t from, bool (*pred)(char)) {
  if (from >= s.size()) return false;
  for (std::size_t i = from; i < s.size(); ++i)
    if (!pred(s[i])) return false;
  return true;
}
bool is_dec(char c) { return c >= '0' && c <= '9'; }
bool is_oct(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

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
  errno = 0;
  char* end = nullptr;
  unsigned long long u = std::strtoull(digits.c_str(), &end, base);
  if (errno == ERANGE) return Json(std::strtod(t.c_str(), nullptr));  // too wide: a float
  if (neg) {
    if (u > 9223372036854775808ULL) return Json(-static_cast<double>(u));
    return Json(static_cast<std::int64_t>(0 - u));
  }
  if (u <= 9223372036854775807ULL) return Json(static_cast<std::int64_t>(u));
  return Json(static_cast<std::uint64_t>(u));
}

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

  std::optional<Json> document(std::string* error) {
    try {
      expect(YAML_STREAM_START_EVENT);
      next();
      if (event_.type == YAML_STREAM_END_EVENT) return Json(nullptr);
      if (event_.type != YAML_DOCUMENT_START_EVENT) throw std::runtime_error("expected a document");
      next();
      Json value = node(0);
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
    have_event_ = false;
    if (!yaml_parser_parse(&parser_, &event_)) {
      std::string what = parser_.problem ? parser_.problem : "invalid YAML";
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

  static std::string str(const yaml_char_t* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

  Json scalar() {
    std::string value(reinterpret_cast<const char*>(event_.data.scalar.value), event_.data.scalar.length);
    std::string tag = str(event_.data.scalar.tag);
    // Quoted and block scalars are texts, and so is anything tagged as one; other tags
    // are looked through.
    if (tag == "tag:yaml.org,2002:str" || event_.data.scalar.style != YAML_PLAIN_SCALAR_STYLE) return Json(value);
    return resolve_plain_scalar(value);
  }

  // Reads the node that starts at the current event; leaves its last event current.
  Json node(int depth) {
    if (depth > opts_.max_depth) throw std::runtime_error("recursion limit exceeded");
    count();
    Json out;
    std::string anchor;
    switch (event_.type) {
      case YAML_ALIAS_EVENT: {
        auto it = anchors_.find(str(event_.data.alias.anchor));
        if (it == anchors_.end()) throw std::runtime_error("unknown anchor");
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
          if (key.is_string()) k = key.get<std::string>();
          else if (key.is_null()) k = "null";
          else if (key.is_primitive()) k = key.dump();
          else throw std::runtime_error("mapping keys must be scalars");
          next();
          Json value = node(depth + 1);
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
  std::map<std::string, std::pair<Json, std::size_t>> anchors_;
};

class Emitter {
 public:
  Emitter() {
    yaml_emitter_initialize(&e_);
    yaml_emitter_set_output(&e_, &Emitter::write, this);
    yaml_emitter_set_unicode(&e_, 1);
    yaml_emitter_set_width(&e_, -1);
    yaml_emitter_set_indent(&e_, 2);
  }
  ~Emitter() { yaml_emitter_delete(&e_); }

  void emit(yaml_event_t& ev) {
    if (!yaml_emitter_emit(&e_, &ev)) throw std::runtime_error(e_.problem ? e_.problem : "emitter error");
  }
  void begin() {
    yaml_event_t ev;
    yaml_stream_start_event_initialize(&ev, YAML_UTF8_ENCODING);
    emit(ev);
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
    yaml_scalar_event_initialize(&ev, nullptr, nullptr, reinterpret_cast<const yaml_char_t*>(s.data()),
                                 static_cast<int>(s.size()), 1, 1, style);
    emit(ev);
  }
  void plain(const std::string& s) { scalar(s, YAML_PLAIN_SCALAR_STYLE); }
  // A text: plain where it reads back as this text, quoted where it would not, a
  // literal block when it holds a line break.
  void text(const std::string& s) {
    if (s.find('\n') != std::string::npos) return scalar(s, YAML_LITERAL_SCALAR_STYLE);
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
      if (std::isnan(d)) return plain(".nan");
      if (std::isinf(d)) return plain(d > 0 ? ".inf" : "-.inf");
      std::string s = v.dump();
      if (s.find_first_of(".eE") == std::string::npos) s += ".0";
      return plain(s);
    }
    if (v.is_string()) return text(v.get<std::string>());
    if (v.is_array()) {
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
  static int write(void* data, unsigned char* buffer, size_t size) {
    static_cast<Emitter*>(data)->out.append(reinterpret_cast<char*>(buffer), size);
    return 1;
  }
  yaml_emitter_t e_;
};

}  // namespace

Json resolve_plain_scalar(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  if (auto i = parse_int(s)) return *i;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body == ".inf" || body == ".Inf" || body == ".INF" || s == ".nan" || s == ".NaN" || s == ".NAN")
    return nullptr;  // not finite: JSON has no such number
  if (is_float_text(s)) {
    double d = std::strtod(std::string(s).c_str(), nullptr);
    if (!std::isfinite(d)) return nullptr;
    return d;
  }
  return std::string(s);
}

std::optional<Json> parse(std::string_view text, std::string* error, const ParseOptions& options) {
  Reader r(text, options);
  return r.document(error);
}

}  // namespace velto::yaml

namespace velto::yaml {

std::string emit(const Json& value) {
  Emitter e;
  e.begin();
  e.value(value);
  e.end();
  return e.out;
}

}  // namespace velto::yaml
