// The one JSON layer: parsing (optionally strict), the two writers, and a record reader
// that accepts a record as an object or as an array of its field values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velto::json {

// Objects keep insertion order, so a record written field by field comes out in
// declaration order; `sorted` gives the byte-ordered form of a generic document.
using Json = nlohmann::ordered_json;

// A JSON text that could not be read; `what()` names the fault with line and column.
struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A JSON value that does not fit the shape a reader expects ("invalid type: ...",
// "missing field `x`", "invalid length 3, expected struct X with 4 elements").
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
  DecodeError(const std::string& what, const Json* value) : std::runtime_error(what), at(value) {}
  // The value the error is about, when known: `read_text` places it in the text.
  const Json* at = nullptr;
};

struct ParseOptions {
  bool reject_duplicate_keys = false;  // "duplicate field `k`" instead of last-wins
  // Every repeat of a key kept as a member of its own (the object lists both), so that
  // the record readers refuse repeats of their own fields ("duplicate field `k`") and
  // let repeats of keys they skip pass. Such a document is for reading only.
  bool keep_repeated_keys = false;
  int max_depth = 128;  // nesting deeper than this is refused
};

// Parses one JSON value; only space, tab, LF and CR may follow it.
Json parse(std::string_view text, const ParseOptions& options = {});

// The error's message followed by " at line {} column {}" (from 1): the start of the
// value it is about in `text`, which `root` was parsed from with `keep_repeated_keys`;
// the end of the text when that value is not known.
std::string decode_error_at(std::string_view text, const Json& root, const DecodeError& error);

// Parses `text` with repeated keys kept and hands the document to `reader`; a reader's
// DecodeError comes back with its position in the text. Nesting of `max_depth` levels or
// more is refused.
template <class F>
auto read_text(std::string_view text, F&& reader, int max_depth = 128) -> decltype(reader(Json())) {
  Json root = parse(text, {.keep_repeated_keys = true, .max_depth = max_depth - 1});
  try {
    return reader(static_cast<const Json&>(root));
  } catch (const DecodeError& e) {
    throw DecodeError(decode_error_at(text, root, e));
  }
}

// Pretty form: two-space indentation, ": " separators, no final newline.
std::string dump_pretty(const Json& value);
// Compact form, as sent to the front-end.
std::string dump_compact(const Json& value);
// A copy whose objects, at every depth, list their members in ascending byte order.
Json sorted(const Json& value);
// Depth of the deepest nesting (a scalar is 0, `[]` is 1).
int depth(const Json& value);

// "integer `5`", "string \"x\"", "null", ... as used in type-mismatch descriptions.
std::string describe(const Json& value);
// Throws DecodeError "invalid type: {describe(value)}, expected {expected}".
[[noreturn]] void type_mismatch(const Json& value, std::string_view expected);

// The member `key` of an object; nothing when it is missing or `v` is not an object.
const Json* find_member(const Json& v, std::string_view key);
// The member `key` when it is a string; nothing otherwise.
std::optional<std::string> string_member(const Json& v, std::string_view key);

// Scalar readers with serde-like mismatch descriptions.
std::string as_string(const Json& v);
bool as_bool(const Json& v);
std::uint32_t as_u32(const Json& v);
std::uint64_t as_u64(const Json& v);
std::int64_t as_i64(const Json& v);
std::int32_t as_i32(const Json& v);
double as_f64(const Json& v);
std::vector<std::string> as_string_list(const Json& v);

// A record field and the other spelling it may be given under (none when empty); an
// object giving both spellings is refused ("duplicate field `name`").
struct RecordKey {
  std::string_view name;
  std::string_view alias = {};
};

// Reads the fields of one record from an object (unknown keys skipped, null = absent)
// or from an array holding one value per field in declaration order (or, where the
// record allows it, only the leading ones).
class RecordReader {
 public:
  // Exact: an array has one value per field. MayEndShort: it may leave out trailing
  // fields, which are then absent (but never has more values than fields).
  enum class Arrays { Exact, MayEndShort };

  RecordReader(const Json& value, std::string_view record_name,
               std::initializer_list<std::string_view> fields);
  // The same with alternative spellings; fields are looked up by their `name`.
  RecordReader(const Json& value, std::string_view record_name, std::initializer_list<RecordKey> keys,
               Arrays arrays);

  // The field's value, or nullptr when it is absent or null.
  const Json* get(std::string_view field) const;
  // The field's value; throws "missing field `f`" when absent (null passes through).
  const Json& require(std::string_view field) const;
  // Optional but checked when present: the field's value, null included (so that the
  // caller's type check refuses it), or nullptr when the field is absent.
  const Json* if_present(std::string_view field) const;

  std::optional<std::string> opt_string(std::string_view f) const;
  std::optional<bool> opt_bool(std::string_view f) const;
  std::optional<std::uint32_t> opt_u32(std::string_view f) const;
  std::string req_string(std::string_view f) const { return as_string(require(f)); }
  // Optional but checked when present: "" when absent; null or another kind is refused.
  std::string string_or_empty(std::string_view f) const;
  std::vector<std::string> strings_or_empty(std::string_view f) const;
  bool req_bool(std::string_view f) const { return as_bool(require(f)); }

 private:
  struct Slot {
    std::string_view name, alias;
    const Json* value = nullptr;
    bool present = false;
  };
  // Records have a handful of fields: their slots live in the reader itself, and only a
  // record with more than kInline fields takes memory for them.
  static constexpr std::size_t kInline = 16;

  void reserve(std::size_t count);
  const Slot* find(std::string_view field) const;
  void read(const Json& value, std::string_view record_name, Arrays arrays);

  std::array<Slot, kInline> inline_;
  std::vector<Slot> more_;
  Slot* slots_ = nullptr;
  std::size_t count_ = 0;
  const Json* record_ = nullptr;

 public:
  RecordReader(const RecordReader&) = delete;  // the slots point into the reader
  RecordReader& operator=(const RecordReader&) = delete;
};

// Helpers for writers: an optional becomes null when absent.
template <class T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// ---- Direct writers (json_writer.cpp), for large answers built without a DOM ----------
// Each produces exactly the bytes `Json::dump(-1, ' ', false, error_handler_t::replace)`
// would: `\"`, `\\`, `\b \f \n \r \t`, other control characters as `\u00xx` (lower-case
// hex), `/` and non-ASCII kept as they are, ill-formed UTF-8 replaced by U+FFFD (one per
// maximal ill-formed subsequence, as the library does).

// Appends `s` as a quoted JSON string.
void append_quoted(std::string& out, std::string_view s);
// Appends an integer in decimal.
void append_int(std::string& out, std::int64_t v);
void append_uint(std::string& out, std::uint64_t v);
// Appends the compact form of any value (floating-point numbers through the library).
void append_compact(std::string& out, const Json& v);

// The pretty form (`dump_pretty`) of a compact JSON text, re-indented as a stream without
// building a DOM. Scalars are copied as written, so for text the library (or the writers
// above) produced it gives the same bytes as `dump_pretty(parse(compact))`; white space
// between tokens is dropped. The text is assumed to be valid JSON.
std::string pretty_from_compact(std::string_view compact);
// The same text handed to `sink` in pieces (for writing a large answer out as it is made).
void pretty_from_compact(std::string_view compact, const std::function<void(std::string_view)>& sink);

}  // namespace velto::json
