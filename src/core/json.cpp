/*
 * Reads JSON text into a document, writes it back and decodes values with precise error messages.
 * `parse` tries the direct reader first and falls back to slower readers, turning the library's
 * exceptions into `ParseError` with a position. The `as_*` functions check a value's kind and
 * range and throw `DecodeError`. `RecordReader` matches a record's fields to slots once, in its
 * constructor, and its accessors then pass the values found to those functions. It keeps pointers
 * into the document, which must therefore outlive it.
 */
#include "core/json.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/json_parse.h"

namespace velto::json {
namespace {

// Line and column (both from 1) of a byte offset, for parse messages.
std::pair<std::size_t, std::size_t> line_col(std::string_view text, std::size_t byte) {
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return {line, col};
}

// The library's document builder, with the depth limit and, when asked, the refusal of a
// key given twice in one object. Faster than the library's callback parser, which builds
// and hands over every value before keeping it.
class StrictBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  // The base class methods are not virtual. The ones below take effect because `sax_parse` is a
  // template called with this exact type; a pointer to the base would bypass them.
  StrictBuilder(Json& root, const ParseOptions& options)
      : nlohmann::detail::json_sax_dom_parser<Json>(root, /*allow_exceptions=*/true), options_(options) {}

  bool start_object(std::size_t size) {
    open();
    // Only objects get a set of keys, so the same key may recur in a nested object or in the next
    // element of an array.
    if (options_.reject_duplicate_keys) keys_.emplace_back();
    is_object_.push_back(true);
    return json_sax_dom_parser::start_object(size);
  }
  bool start_array(std::size_t size) {
    open();
    is_object_.push_back(false);
    return json_sax_dom_parser::start_array(size);
  }
  bool end_object() {
    close();
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    close();
    return json_sax_dom_parser::end_array();
  }
  // Where the library stopped: it reports a number too large for a double as a range
  // error, not a parse error, and that one carries no position.
  template <class Exception>
  bool parse_error(std::size_t byte, const std::string& token, const Exception& e) {
    // Recorded before the base class throws, since `parse` needs it afterwards.
    error_byte = byte;
    return json_sax_dom_parser::parse_error(byte, token, e);
  }
  std::size_t error_byte = 0;

  bool key(std::string& k) {
    // `{"a":1,"a":2}` fails at the second "a", whose insertion reports that it is already there.
    if (options_.reject_duplicate_keys && !keys_.empty() && !keys_.back().insert(k).second)
      throw ParseError(fmt::format("duplicate field `{}`", k));
    return json_sax_dom_parser::key(k);
  }

 private:
  void open() const {
    // `is_object_` holds the containers already open, so exactly `max_depth` levels are allowed:
    // with a limit of 2, `[[1]]` passes and the third bracket of `[[[` is refused.
    if (is_object_.size() >= static_cast<std::size_t>(options_.max_depth))
      throw ParseError(fmt::format("recursion limit exceeded ({} levels)", options_.max_depth));
  }
  void close() {
    if (is_object_.empty()) return;
    // `is_object_` tells whether the container being closed had pushed a set; popping for an array
    // would drop the keys of the object around it.
    if (is_object_.back() && options_.reject_duplicate_keys) keys_.pop_back();
    is_object_.pop_back();
  }

  const ParseOptions& options_;
  std::vector<std::set<std::string>> keys_;  // one set per open object
  std::vector<bool> is_object_;
};

}  // namespace

Json parse_keeping_repeats(std::string_view text, int max_depth);  // json_text.cpp

Json parse(std::string_view text, const ParseOptions& options) {
  // Well-formed text is read directly; the library reads the rest and names its faults.
  if (auto direct = detail::parse_direct(text, options.max_depth, options.keep_repeated_keys)) return std::move(*direct);
  // `StrictBuilder` would merge repeated keys, so this option needs a reader of its own.
  if (options.keep_repeated_keys) return parse_keeping_repeats(text, options.max_depth);
  Json root;
  StrictBuilder builder(root, options);
  try {
    // Trailing content is rejected by the parser itself (strict); allowed trailing white
    // space is exactly the JSON white space set.
    Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, /*strict=*/true,
                    /*ignore_comments=*/false);
    return root;
  } catch (const ParseError&) {
    throw;
  } catch (const nlohmann::json::parse_error& e) {
    // The library counts bytes from 1 and `line_col` takes an offset from 0: for `[1,]` it reports
    // byte 4, which becomes offset 3 and column 4.
    auto [line, col] = line_col(text, e.byte == 0 ? 0 : e.byte - 1);
    std::string msg = e.what();
    // Keep the library's description but drop its internal prefix.
    auto pos = msg.find("parse error");
    // The prefix spells `parse_error` with an underscore, so the search skips it and finds the
    // description itself.
    if (pos != std::string::npos) msg = msg.substr(pos);
    throw ParseError(fmt::format("{} at line {} column {}", msg, line, col));
  } catch (const nlohmann::json::out_of_range& e) {
    // "number overflow parsing '1e400'": a fault of the text like any other.
    auto [line, col] = line_col(text, builder.error_byte == 0 ? 0 : builder.error_byte - 1);
    std::string msg = e.what();
    auto pos = msg.find("] ");
    // Cuts the bracketed exception name and number; what stays starts at "number overflow".
    if (pos != std::string::npos) msg = msg.substr(pos + 2);
    throw ParseError(fmt::format("{} at line {} column {}", msg, line, col));
  }
}

// Both forms throw on a string that is not valid UTF-8, because `dump` is strict by default; the
// direct writers replace such bytes instead.
std::string dump_pretty(const Json& value) { return value.dump(2); }
std::string dump_compact(const Json& value) { return value.dump(); }

// Inserting the keys in sorted order is enough, since `Json` objects keep insertion order. Strings
// compare as unsigned bytes, so "B" comes before "a". Arrays keep their order, but objects inside
// them are sorted too.
Json sorted(const Json& value) {
  if (value.is_object()) {
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    Json out = Json::object();
    for (const auto& k : keys) out[k] = sorted(value.at(k));
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(sorted(v));
    return out;
  }
  return value;
}

// An empty container counts as 1 because the loop adds nothing to `d`; `{"a":[1]}` gives 0 for the
// number, 1 for the array and 2 for the object.
int depth(const Json& value) {
  if (!value.is_structured()) return 0;
  int d = 0;
  for (const auto& v : value) d = std::max(d, depth(v));
  return d + 1;
}

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    // `dump` keeps the mark of a floating-point number: 1.0 reads as "1.0", where plain formatting
    // would print "1".
    case Json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::string: return fmt::format("string {}", v.dump());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

void type_mismatch(const Json& value, std::string_view expected) {
  // The address of the value goes along so that `read_text` can find its position; it means
  // something only while the document lives.
  throw DecodeError(fmt::format("invalid type: {}, expected {}", describe(value), expected), &value);
}

// The result points into `v` and must not be used after `v` is changed or destroyed.
const Json* find_member(const Json& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const Json& v, std::string_view key) {
  const Json* m = find_member(v, key);
  // A member of another kind counts as missing here, whereas `as_string` would throw.
  if (m && m->is_string()) return m->get<std::string>();
  return std::nullopt;
}

std::string as_string(const Json& v) {
  if (!v.is_string()) type_mismatch(v, "a string");
  return v.get<std::string>();
}

bool as_bool(const Json& v) {
  if (!v.is_boolean()) type_mismatch(v, "a boolean");
  return v.get<bool>();
}

// The library stores integers as signed or unsigned, and `is_number_integer` is true for both. A
// non-negative number built in code from an `int` is signed, so that form has to be accepted as
// well.
std::uint64_t as_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < 0) throw DecodeError(fmt::format("invalid value: integer `{}`, expected u64", i));
    return static_cast<std::uint64_t>(i);
  }
  type_mismatch(v, "u64");
}

std::uint32_t as_u32(const Json& v) {
  // Negative numbers are caught here first so that the message names u32; `as_u64` below would say
  // u64.
  if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() < 0)
    throw DecodeError(
        fmt::format("invalid value: integer `{}`, expected u32", v.get<std::int64_t>()));
  // A number written as 1.0 is stored as floating point and refused, even though its value is
  // whole.
  if (!v.is_number_integer()) type_mismatch(v, "u32");
  auto u = as_u64(v);
  // 4294967295 passes, 4294967296 is refused instead of being cut to 0.
  if (u > 0xFFFFFFFFull) throw DecodeError(fmt::format("invalid value: integer `{}`, expected u32", u));
  return static_cast<std::uint32_t>(u);
}

std::int64_t as_i64(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // Without this check a value above 9223372036854775807 would turn negative in the cast.
    if (u > static_cast<std::uint64_t>(INT64_MAX))
      throw DecodeError(fmt::format("invalid value: integer `{}`, expected i64", u));
    return static_cast<std::int64_t>(u);
  }
  if (!v.is_number_integer()) type_mismatch(v, "i64");
  return v.get<std::int64_t>();
}

std::int32_t as_i32(const Json& v) {
  auto i = as_i64(v);
  if (i < INT32_MIN || i > INT32_MAX)
    throw DecodeError(fmt::format("invalid value: integer `{}`, expected i32", i));
  return static_cast<std::int32_t>(i);
}

double as_f64(const Json& v) {
  // Integers are accepted too; those beyond 2^53 may be rounded to the nearest double.
  if (!v.is_number()) type_mismatch(v, "f64");
  return v.get<double>();
}

std::vector<std::string> as_string_list(const Json& v) {
  if (!v.is_array()) type_mismatch(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  // One element that is not a string fails the whole list, and the error points at that element.
  for (const auto& e : v) out.push_back(as_string(e));
  return out;
}

RecordReader::RecordReader(const Json& value, std::string_view record_name,
                           std::initializer_list<std::string_view> fields) {
  // Must come before the loop, because `slots_` is null until then. The slots keep views of the
  // names, so the text behind them must outlive the reader; string literals do.
  reserve(fields.size());
  std::size_t i = 0;
  for (auto f : fields) slots_[i++].name = f;
  read(value, record_name, Arrays::Exact);
}

RecordReader::RecordReader(const Json& value, std::string_view record_name, std::initializer_list<RecordKey> keys,
                           Arrays arrays) {
  reserve(keys.size());
  std::size_t i = 0;
  for (const auto& k : keys) {
    slots_[i].name = k.name;
    slots_[i++].alias = k.alias;
  }
  read(value, record_name, arrays);
}

// Called once per reader and before any slot is filled: resizing `more_` later could move the
// slots and leave `slots_` dangling. Up to 16 fields stay inline, a 17th moves all of them to the
// vector.
void RecordReader::reserve(std::size_t count) {
  count_ = count;
  if (count <= kInline) {
    slots_ = inline_.data();
  } else {
    more_.resize(count);
    slots_ = more_.data();
  }
}

const RecordReader::Slot* RecordReader::find(std::string_view field) const {
  for (std::size_t i = 0; i < count_; ++i)
    if (slots_[i].name == field) return &slots_[i];
  return nullptr;
}

void RecordReader::read(const Json& value, std::string_view record_name, Arrays arrays) {
  record_ = &value;
  if (value.is_object()) {
    // The members themselves, not a lookup per field: a document parsed with
    // `keep_repeated_keys` lists a repeated key twice, and a repeat of one of the record's
    // own fields (or both of its spellings) is refused; a repeat of any other key is not.
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& key = it.key();
      for (std::size_t i = 0; i < count_; ++i) {
        Slot& slot = slots_[i];
        // The test for an empty alias keeps a document key "" from matching a field that has no
        // other spelling.
        if (key != slot.name && (slot.alias.empty() || key != slot.alias)) continue;
        // Both spellings lead to the same slot, so giving the name and then the alias is caught
        // here, and the message uses the main name.
        if (slot.present) throw DecodeError(fmt::format("duplicate field `{}`", slot.name), &value);
        // Kept apart from `value` so that a field given as null can be told from one left out.
        slot.present = true;
        slot.value = &*it;
        break;
      }
    }
  } else if (value.is_array()) {
    // For a record of 4 fields, `Exact` takes only 4 values, while `MayEndShort` takes 0 to 4;
    // slots past the end of the array stay absent.
    if (value.size() > count_ || (arrays == Arrays::Exact && value.size() != count_))
      throw DecodeError(fmt::format("invalid length {}, expected struct {} with {} elements", value.size(),
                                    record_name, count_));
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Position alone decides here, so the order in which the constructor lists the fields is
      // part of the format.
      slots_[i].present = true;
      slots_[i].value = &value[i];
    }
  } else {
    type_mismatch(value, fmt::format("struct {}", record_name));
  }
}

// Absent, null and a name the reader was not given all come back as nullptr.
const Json* RecordReader::get(std::string_view field) const {
  const Slot* s = find(field);
  return s && s->value && !s->value->is_null() ? s->value : nullptr;
}

const Json& RecordReader::require(std::string_view field) const {
  const Slot* s = find(field);
  // The name was never listed in the constructor, so the error concerns no value in the document
  // and carries none.
  if (!s) throw DecodeError(fmt::format("missing field `{}`", field));
  if (!s->present) throw DecodeError(fmt::format("missing field `{}`", field), record_);
  return *s->value;
}

const Json* RecordReader::if_present(std::string_view field) const {
  const Slot* s = find(field);
  return s && s->present ? s->value : nullptr;
}

std::string RecordReader::string_or_empty(std::string_view f) const {
  // `if_present` lets a null through, so `as_string` refuses it; only a field left out gives the
  // empty string.
  if (auto* v = if_present(f)) return as_string(*v);
  return {};
}
std::vector<std::string> RecordReader::strings_or_empty(std::string_view f) const {
  if (auto* v = if_present(f)) return as_string_list(*v);
  return {};
}

std::optional<std::string> RecordReader::opt_string(std::string_view f) const {
  // `get` hides nulls, so unlike `string_or_empty` this reads null as absent; a value of another
  // kind still throws.
  if (auto* v = get(f)) return as_string(*v);
  return std::nullopt;
}
std::optional<bool> RecordReader::opt_bool(std::string_view f) const {
  if (auto* v = get(f)) return as_bool(*v);
  return std::nullopt;
}
std::optional<std::uint32_t> RecordReader::opt_u32(std::string_view f) const {
  if (auto* v = get(f)) return as_u32(*v);
  return std::nullopt;
}

}  // namespace velto::json
