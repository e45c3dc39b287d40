/*
 * Keeps view definitions as .yml files in the vault's views folder and converts them between YAML,
 * JSON and ViewDefinition. Both input forms arrive as a Json tree and go through Reader, which
 * checks shape and types and throws DecodeError; the yaml flag decides how lenient it is with
 * text. Output goes the other way through group_json and node_json, which call each other for
 * nested filters. A scan first moves files from the legacy folder, then reads and sorts what it
 * finds, skipping a broken file with a warning so that one bad view does not hide the others.
 */
#include "vault/edit/views.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/text.h"
#include "core/yaml.h"

namespace velto::vault {
namespace {
using json::Json;
using json::DecodeError;
constexpr const char* kTarget = "velto_lib::vault::views";

std::string errno_text(int err) { return fs::error_text(std::error_code(err, std::generic_category())); }

// ---- reading ----

struct Reader {
  bool yaml;  // view file: any scalar reads as a text where a text is expected

  // A missing key and an explicit null both give nullopt, which lets the nulls written for an
  // unset icon, color or sort read back as unset.
  std::optional<std::string> opt_text(const Json& obj, const char* key) const {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    return text_value(*it);
  }

  std::string text_value(const Json& v) const {
    if (v.is_string()) return v.get<std::string>();
    // YAML types plain scalars by their look, so an unquoted `name: 2024` arrives as a number. It
    // becomes the text "2024" here, while the same number in JSON input is refused.
    if (yaml && (v.is_number_integer() || v.is_number_unsigned() || v.is_boolean())) return v.dump();
    if (yaml && v.is_number_float()) return v.dump();
    throw DecodeError(fmt::format("invalid type: {}, expected a string", describe(v)));
  }

  static std::string describe(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return fmt::format("boolean `{}`", v.dump());
    // Floats are tested before is_number, which is true for them too; the other way round 1.5
    // would be described as an integer.
    if (v.is_number_float()) return fmt::format("floating point `{}`", v.dump());
    if (v.is_number()) return fmt::format("integer `{}`", v.dump());
    if (v.is_string()) return fmt::format("string {}", v.dump());
    if (v.is_array()) return "sequence";
    return "map";
  }

  std::optional<std::int64_t> opt_order(const Json& obj) const {
    auto it = obj.find("order");
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
      auto u = it->get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(u);
    }
    throw DecodeError(fmt::format("invalid type: {}, expected i64", describe(*it)));
  }

  FilterGroup group(const Json& v) const {
    if (!v.is_object()) throw DecodeError("invalid type: " + describe(v) + ", expected a map with key 'all' or 'any'");
    if (v.empty()) throw DecodeError("expected 'all' or 'any' key");
    // The key is checked before the size, so a map whose first key is unknown is reported by that
    // key and not by its length. The group's kind comes from the key alone: "any" sets the flag,
    // "all" leaves it as it is.
    auto first = v.begin();
    FilterGroup g;
    if (first.key() == "any")
      g.any = true;
    else if (first.key() != "all")
      throw DecodeError(fmt::format("unknown variant `{}`, expected `all` or `any`", first.key()));
    if (v.size() > 1) throw DecodeError(fmt::format("invalid length {}, expected a map with one key", v.size()));
    if (!first.value().is_array()) throw DecodeError("invalid type: " + describe(first.value()) + ", expected a sequence");
    for (auto& m : first.value()) g.members.push_back(node(m));
    return g;
  }

  FilterNode node(const Json& v) const {
    FilterNode n;
    // The presence of `all` or `any` alone makes this a group, whatever other keys there are.
    // {"all": [], "field": "x"} therefore goes to group(), which refuses it with "invalid length
    // 2", and is not read as a condition. A node gets either one group or a condition, and
    // node_json relies on that when writing.
    if (v.is_object() && (v.contains("all") || v.contains("any"))) {
      n.group.push_back(group(v));
      return n;
    }
    if (!v.is_object()) throw DecodeError("invalid type: " + describe(v) + ", expected struct FilterCondition");
    FilterCondition c;
    auto field = v.find("field");
    if (field == v.end()) throw DecodeError("missing field `field`");
    if (!field->is_string()) throw DecodeError("invalid type: " + describe(*field) + ", expected a string");
    c.field = field->get<std::string>();
    auto op = v.find("op");
    if (op == v.end()) throw DecodeError("missing field `op`");
    const auto& ops = filter_op_names();
    // The operator must match a name from filter_op_names() exactly. On a miss, the loop builds
    // the list of accepted names for the message, each in backticks and parted by commas.
    if (!op->is_string() || std::find(ops.begin(), ops.end(), op->get<std::string>()) == ops.end()) {
      std::string list;
      for (std::size_t i = 0; i < ops.size(); ++i) list += (i ? ", `" : "`") + ops[i] + "`";
      throw DecodeError(fmt::format("unknown variant {}, expected one of {}", op->is_string() ? "`" + op->get<std::string>() + "`" : describe(*op), list));
    }
    c.op = op->get<std::string>();
    // The value is taken over with whatever type it has, and it may be missing; the operator is
    // not consulted about which types fit.
    if (auto it = v.find("value"); it != v.end()) c.value = *it;
    if (auto it = v.find("regex"); it != v.end()) {
      if (!it->is_boolean()) throw DecodeError("invalid type: " + describe(*it) + ", expected a boolean");
      c.regex = it->get<bool>();
    }
    n.condition = std::move(c);
    return n;
  }

  ViewDefinition definition(const Json& v) const {
    if (!v.is_object()) throw DecodeError("invalid type: " + describe(v) + ", expected struct ViewDefinition");
    ViewDefinition d;
    auto name = v.find("name");
    if (name == v.end()) throw DecodeError("missing field `name`");
    d.name = text_value(*name);
    d.icon = opt_text(v, "icon");
    d.color = opt_text(v, "color");
    d.order = opt_order(v);
    d.sort = opt_text(v, "sort");
    // Unlike the optional texts, this key may be left out but not be null: null is not an array
    // and throws. view_definition_from_json drops a null in this place for that reason.
    if (auto it = v.find("listPropertiesDisplay"); it != v.end()) {
      if (!it->is_array()) throw DecodeError("invalid type: " + describe(*it) + ", expected a sequence");
      for (auto& x : *it) d.list_properties_display.push_back(text_value(x));
    }
    auto filters = v.find("filters");
    if (filters == v.end()) throw DecodeError("missing field `filters`");
    d.filters = group(*filters);
    return d;
  }
};

// ---- writing ----

Json group_json(const FilterGroup& g);

Json node_json(const FilterNode& n) {
  // Without a condition the node must hold a group, since front() on an empty vector is undefined.
  // A node built by hand has to keep this rule too.
  if (!n.condition) return group_json(n.group.front());
  Json c = Json::object();
  c["field"] = n.condition->field;
  c["op"] = n.condition->op;
  c["value"] = n.condition->value;
  if (n.condition->regex) c["regex"] = true;
  return c;
}

Json group_json(const FilterGroup& g) {
  Json members = Json::array();
  for (auto& m : g.members) members.push_back(node_json(m));
  Json out = Json::object();
  out[g.any ? "any" : "all"] = members;
  return out;
}

Json opt(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }


// `ok` tells an empty folder from one that could not be opened, as both return an empty list.
// Names come in the order readdir gives them, so a caller that needs an order must sort.
std::vector<std::string> list_dir(const std::string& dir, bool& ok) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  ok = d != nullptr;
  if (!d) return names;
  while (auto* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

bool has_yml_extension(const std::string& name) {
  auto dot = name.find_last_of('.');
  // The comparison is case-sensitive and a leading dot does not start an extension: "a.yml"
  // passes, "a.YML", "a.yaml" and ".yml" do not.
  return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "yml";
}

void migrate_legacy_views(const std::string& vault) {
  std::string legacy = vault + "/.velto/views";
  bool ok = false;
  auto names = list_dir(legacy, ok);
  std::vector<std::string> found;
  for (auto& n : names)
    if (has_yml_extension(n)) found.push_back(n);
  if (!ok || found.empty()) return;
  std::string views = vault + "/views";
  // create_dirs returns an error when it fails and nothing on success, so a true value here means
  // failure. The legacy files then stay where they are for the next scan to try again.
  if (fs::create_dirs(views)) {
    log::warn(kTarget, "Failed to create views/ directory for migration");
    return;
  }
  for (auto& n : found) {
    std::string from = legacy + "/" + n, to = views + "/" + n;
    struct stat st {};
    // lstat also sees a dangling link as a taken name. The legacy file is then left in place
    // without a message, which in turn keeps the legacy folder from being removed below.
    if (::lstat(to.c_str(), &st) == 0) continue;
    // No replace: a view saved meanwhile under the same name wins.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
      log::warn(kTarget, "Failed to migrate view \"{}\": {}", from, errno_text(errno));
    else
      log::info(kTarget, "Migrated view \"{}\" → \"{}\"", from, to);
  }
  bool again = false;
  // `again` has to be checked as well, because a folder that cannot be opened also lists as empty.
  if (list_dir(legacy, again).empty() && again) ::rmdir(legacy.c_str());
}

}  // namespace

ViewDefinition view_definition_from_yaml(const Json& tree) { return Reader{true}.definition(tree); }

ViewDefinition view_definition_from_json(const Json& value) {
  // An array is read by position: each element gets the key at the same index in kKeys, and the
  // resulting object goes through the usual checks. All seven places must be there, with null for
  // an unset optional one.
  if (value.is_array()) {
    static const char* const kKeys[] = {"name", "icon", "color", "order", "sort", "listPropertiesDisplay", "filters"};
    if (value.size() != 7)
      throw DecodeError(fmt::format("invalid length {}, expected struct ViewDefinition with 7 elements", value.size()));
    Json obj = Json::object();
    // Index 5 is listPropertiesDisplay, whose null definition() would refuse; leaving the key out
    // reads as an empty list.
    for (std::size_t i = 0; i < 7; ++i)
      if (!(i == 5 && value[i].is_null())) obj[kKeys[i]] = value[i];
    return Reader{false}.definition(obj);
  }
  return Reader{false}.definition(value);
}

Json to_json(const ViewDefinition& d) {
  Json out = Json::object();
  out["name"] = d.name;
  out["icon"] = opt(d.icon);
  out["color"] = opt(d.color);
  // An unset order and an empty property list are left out, while an unset icon, color or sort is
  // written as null.
  if (d.order) out["order"] = *d.order;
  out["sort"] = opt(d.sort);
  if (!d.list_properties_display.empty()) out["listPropertiesDisplay"] = d.list_properties_display;
  out["filters"] = group_json(d.filters);
  return out;
}

Json to_json(const ViewFile& f) {
  Json out = Json::object();
  out["filename"] = f.filename;
  out["definition"] = to_json(f.definition);
  return out;
}

std::string view_to_yaml(const ViewDefinition& d) {
  Json doc = Json::object();
  doc["name"] = d.name;
  doc["icon"] = opt(d.icon);
  doc["color"] = opt(d.color);
  if (d.order) doc["order"] = *d.order;
  doc["sort"] = opt(d.sort);
  if (!d.list_properties_display.empty()) doc["listPropertiesDisplay"] = d.list_properties_display;
  doc["filters"] = group_json(d.filters);
  return yaml::emit(doc);
}

std::vector<ViewFile> scan_views(const std::string& vault) {
  migrate_legacy_views(vault);
  std::string dir = vault + "/views";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  bool ok = false;
  auto names = list_dir(dir, ok);
  if (!ok) {
    log::warn(kTarget, "Failed to read views directory: {}", errno_text(errno));
    return {};
  }
  std::vector<ViewFile> out;
  for (auto& n : names) {
    if (!has_yml_extension(n)) continue;
    std::string shown = text::utf8_lossy(n);
    std::error_code ec;
    std::string body = fs::read_file(dir + "/" + n, ec);
    if (!ec && !text::is_valid_utf8(body)) ec = std::make_error_code(std::errc::illegal_byte_sequence);
    if (ec) {
      log::warn(kTarget, "Failed to read view file {}: {}", shown, fs::error_text(ec));
      continue;
    }
    std::string err;
    auto tree = yaml::parse(body, &err);
    if (!tree) {
      log::warn(kTarget, "Failed to parse view {}: {}", shown, err);
      continue;
    }
    // Both the YAML parser's error and a DecodeError cost just this file; the loop goes on with
    // the next name.
    try {
      out.push_back({shown, view_definition_from_yaml(*tree)});
    } catch (const DecodeError& e) {
      log::warn(kTarget, "Failed to parse view {}: {}", shown, e.what());
    }
  }
  // Views without an order count as the largest int64 and so come last, and equal orders fall back
  // to the file name. With b.yml at 2, z.yml at 1 and a.yml unset, the result is z, b, a.
  std::stable_sort(out.begin(), out.end(), [](const ViewFile& a, const ViewFile& b) {
    auto oa = a.definition.order.value_or(std::numeric_limits<std::int64_t>::max());
    auto ob = b.definition.order.value_or(std::numeric_limits<std::int64_t>::max());
    if (oa != ob) return oa < ob;
    return a.filename < b.filename;
  });
  return out;
}

void save_view(const std::string& vault, const std::string& filename, const ViewDefinition& d) {
  if (filename.size() < 4 || !text::ends_with(filename, ".yml")) throw CommandError("Filename must end with .yml");
  std::string dir = vault + "/views";
  if (auto ec = fs::create_dirs(dir)) fail("Failed to create views directory: {}", fs::error_text(*ec));
  std::string body;
  try {
    body = view_to_yaml(d);
  } catch (const std::exception& e) {
    fail("Failed to serialize view: {}", e.what());
  }
  // scan_views skips files that are not valid UTF-8, so a view written that way would be missing
  // from the next scan.
  if (!text::is_valid_utf8(body)) fail("Failed to serialize view: {}", "output is not valid UTF-8");
  std::string path = dir + "/" + filename;
  std::error_code ec;
  // The read fills `ec` before `!ec` is looked at, as && evaluates left to right. The test on `ec`
  // is needed so that a failed read never counts as unchanged.
  if (fs::read_file(path, ec) == body && !ec) return;  // unchanged: not rewritten
  if (auto err = fs::atomic_write(path, body)) fail("Failed to write view file: {}", fs::error_text(*err));
}

void delete_view(const std::string& vault, const std::string& filename) {
  std::string path = vault + "/views/" + filename;
  // A file that is already gone counts as deleted, so calling this twice for one view does not
  // fail.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail("Failed to delete view: {}", errno_text(errno));
}

}  // namespace velto::vault
