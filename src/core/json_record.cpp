/*
 * Looks up each key once, in the constructor, and keeps pointers into the caller's document, which
 * must therefore outlive the reader; a null pointer marks a field not given.
 */
#include "core/json_record.h"

#include <fmt/format.h>

namespace velto::json {

KeyedRecord::KeyedRecord(const Json& v, const char* record, std::initializer_list<RecordKey> keys)
    : keys_(keys), values_(keys.size(), nullptr) {
  if (v.is_object()) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      auto it = v.find(keys_[i].name);
      if (keys_[i].alias) {
        auto alt = v.find(keys_[i].alias);
        if (alt != v.end()) {
          // The message names the main spelling whichever came first, and a null under either
          // spelling counts as given.
          if (it != v.end()) throw DecodeError(fmt::format("duplicate field `{}`", keys_[i].name));
          it = alt;
        }
      }
      if (it != v.end()) values_[i] = &*it;
    }
  } else if (v.is_array()) {
    if (v.size() > keys_.size())
      throw DecodeError(
          fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), record, keys_.size()));
    // With two keys, `["x"]` fills slot 0 and leaves slot 1 null, so required(1) throws.
    for (std::size_t i = 0; i < v.size(); ++i) values_[i] = &v[i];
  } else {
    type_mismatch(v, fmt::format("struct {}", record));
  }
}

// `i` must be below the number of keys passed to the constructor.
const Json& KeyedRecord::required(std::size_t i) const {
  if (!values_[i]) throw DecodeError(fmt::format("missing field `{}`", keys_[i].name));
  return *values_[i];
}

}  // namespace velto::json
