// Reading records from JSON text with every repeated key kept, and placing a reader's
// error at its line and column in that text.
#include <fmt/format.h>

#include "core/json.h"

namespace velto::json {
namespace {

std::string position_suffix(std::string_view text, std::size_t offset) {
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return fmt::format(" at line {} column {}", line, col);
}

// The offset of the bracket that opens nesting level `level` (from 1), strings skipped.
std::size_t nesting_offset(std::string_view text, int level) {
  int depth = 0;
  bool in_string = false, escape = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (escape) escape = false;
      else if (c == '\\') escape = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth == level) return i;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return text.size();
}

// Builds the document like the library's own builder, except that a key given twice in
// one object is kept twice (the object is an ordered list of members), so that a record
// reader can tell which of its own fields were repeated.
class KeepRepeatsBuilder {
 public:
  explicit KeepRepeatsBuilder(int max_depth) : max_depth_(max_depth) {}

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool v) { return place(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return place(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return place(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return place(Json(v)); }
  bool string(std::string& v) { return place(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return place(Json(nullptr)); }  // never in JSON text
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t byte, const std::string&, const nlohmann::json::exception& e) {
    error_byte_ = byte;
    error_ = e.what();
    return false;
  }

  Json root;
  bool too_deep = false;
  std::size_t error_byte_ = 0;
  std::string error_;

 private:
  Json* place_value(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      auto& arr = top.get_ref<Json::array_t&>();
      arr.push_back(std::move(v));
      return &arr.back();
    }
    // The ordered object is a vector of members: appending keeps an earlier same key.
    auto& members = static_cast<Json::object_t::Container&>(top.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key_), std::move(v));
    return &members.back().second;
  }
  bool place(Json v) {
    place_value(std::move(v));
    return true;
  }
  bool open(Json v) {
    if (static_cast<int>(stack_.size()) >= max_depth_) {
      too_deep = true;
      return false;
    }
    stack_.push_back(place_value(std::move(v)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  int max_depth_;
  std::vector<Json*> stack_;
  std::string key_;
};

// Walks the text beside the document it was parsed into (every member kept, so both
// hold the same values in the same order) to the start of `target`.
class Locator {
 public:
  Locator(std::string_view text, const Json* target) : t_(text), target_(target) {}

  std::optional<std::size_t> find(const Json& v) {
    ws();
    if (&v == target_) return i_;
    if (v.is_object()) {
      ++i_;  // {
      for (const auto& member : static_cast<const Json::object_t::Container&>(v.get_ref<const Json::object_t&>())) {
        ws();
        skip_string();
        ws();
        ++i_;  // :
        if (auto at = find(member.second)) return at;
        ws();
        ++i_;  // , or }
      }
      if (v.empty()) {
        ws();
        ++i_;
      }
      return std::nullopt;
    }
    if (v.is_array()) {
      ++i_;  // [
      for (const auto& e : v) {
        if (auto at = find(e)) return at;
        ws();
        ++i_;  // , or ]
      }
      if (v.empty()) {
        ws();
        ++i_;
      }
      return std::nullopt;
    }
    if (v.is_string()) {
      skip_string();
    } else {
      while (i_ < t_.size() && std::string_view(" \t\r\n,]}").find(t_[i_]) == std::string_view::npos) ++i_;
    }
    return std::nullopt;
  }

 private:
  void ws() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }
  void skip_string() {
    ++i_;  // "
    while (i_ < t_.size() && t_[i_] != '"') i_ += t_[i_] == '\\' ? 2 : 1;
    ++i_;
  }

  std::string_view t_;
  const Json* target_;
  std::size_t i_ = 0;
};

}  // namespace

Json parse_keeping_repeats(std::string_view text, int max_depth) {
  KeepRepeatsBuilder builder(max_depth);
  Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, /*strict=*/true,
                  /*ignore_comments=*/false);
  if (builder.too_deep) {
    throw ParseError(fmt::format("recursion limit exceeded ({} levels){}", max_depth,
                                 position_suffix(text, nesting_offset(text, max_depth + 1))));
  }
  if (!builder.error_.empty()) {
    std::string msg = builder.error_;
    auto pos = msg.find("parse error");
    if (pos != std::string::npos) msg = msg.substr(pos);
    throw ParseError(msg + position_suffix(text, builder.error_byte_ == 0 ? 0 : builder.error_byte_ - 1));
  }
  return std::move(builder.root);
}

std::string decode_error_at(std::string_view text, const Json& root, const DecodeError& error) {
  std::size_t offset = text.size();
  if (error.at)
    if (auto at = Locator(text, error.at).find(root)) offset = *at;
  return error.what() + position_suffix(text, offset);
}

}  // namespace velto::json
