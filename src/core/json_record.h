// A record reader for records with alternative key spellings and trailing optional
// fields, which also tells a field given as null from one not given.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::json {

struct RecordKey {
  const char* name;
  const char* alias = nullptr;  // the other accepted spelling; both at once is a duplicate
};

// The values of one record by field position, from an object (unknown keys skipped) or a
// positional array of at most one value per field (missing trailing fields are absent).
class KeyedRecord {
 public:
  KeyedRecord(const Json& value, const char* record, std::initializer_list<RecordKey> keys);

  // Given (also as null)?
  bool given(std::size_t i) const { return values_[i] != nullptr; }
  // The value; "missing field `k`" when not given.
  const Json& required(std::size_t i) const;
  std::string text(std::size_t i) const { return as_string(required(i)); }
  // Not given: empty. Null is a type error like any other non-string.
  std::string opt_text(std::size_t i) const { return values_[i] ? as_string(*values_[i]) : std::string(); }
  // Not given or null: nullptr.
  const Json* opt(std::size_t i) const { return values_[i] && !values_[i]->is_null() ? values_[i] : nullptr; }

 private:
  std::vector<RecordKey> keys_;
  std::vector<const Json*> values_;
};

}  // namespace velto::json
