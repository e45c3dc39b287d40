/*
 * Converts vault entries and folder trees to JSON and reads entries back. An entry can be written
 * as a Json value or appended straight to a string, and one strict reader takes the same keys.
 * Writers and reader each spell out the member names by hand, so a new or renamed field has to be
 * changed in all three places. Small helpers on the reading side separate members that must be
 * present from those where null and absent mean the same.
 */
#include "vault/model/entry.h"

#include <fmt/format.h>

namespace velto::vault {
namespace {
using json::Json;

Json list(const std::vector<std::string>& v) {
  Json a = Json::array();
  for (const auto& s : v) a.push_back(s);
  return a;
}

// Checks presence only: a member that is there but null passes, and the json::as_* call around it
// decides whether the value fits. The key goes into the error text, as in "missing field `title`".
const Json& required(const Json& o, const char* k) {
  auto* v = json::find_member(o, k);
  if (!v) throw json::DecodeError(fmt::format("missing field `{}`", k));
  return *v;
}
// Folds null into absent, so the nulls the writers emit for empty optionals come back as empty
// optionals. A value of the wrong type is not filtered here; it goes on to the caller's
// conversion.
const Json* optional(const Json& o, const char* k) {
  auto* v = json::find_member(o, k);
  return v && !v->is_null() ? v : nullptr;
}
std::optional<std::string> opt_str(const Json& o, const char* k) {
  if (auto* v = optional(o, k)) return json::as_string(*v);
  return std::nullopt;
}
std::optional<std::uint64_t> opt_u64(const Json& o, const char* k) {
  if (auto* v = optional(o, k)) return json::as_u64(*v);
  return std::nullopt;
}
// Signed counterpart of opt_u64, used for `order` and `favoriteIndex`, which may be negative; the
// two dates are unsigned.
std::optional<std::int64_t> opt_i64(const Json& o, const char* k) {
  if (auto* v = optional(o, k)) return json::as_i64(*v);
  return std::nullopt;
}

}  // namespace

std::string default_file_kind() { return "markdown"; }

// The order of these assignments is the member order of the output. append_json repeats it, so
// move a member in both or the two forms stop matching byte for byte.
Json to_json(const VaultEntry& e) {
  Json o = Json::object();
  o["path"] = e.path;
  o["filename"] = e.filename;
  o["title"] = e.title;
  o["isA"] = json::opt(e.is_a);
  o["aliases"] = list(e.aliases);
  o["belongsTo"] = list(e.belongs_to);
  o["relatedTo"] = list(e.related_to);
  o["status"] = json::opt(e.status);
  o["archived"] = e.archived;
  o["modifiedAt"] = json::opt(e.modified_at);
  o["createdAt"] = json::opt(e.created_at);
  o["fileSize"] = e.file_size;
  o["snippet"] = e.snippet;
  Json rel = Json::object();
  // The map iterates in key order, so the output does not depend on the order in which
  // relationships were added.
  for (const auto& [k, v] : e.relationships) rel[k] = list(v);
  o["relationships"] = std::move(rel);
  o["icon"] = json::opt(e.icon);
  o["color"] = json::opt(e.color);
  o["order"] = json::opt(e.order);
  o["sidebarLabel"] = json::opt(e.sidebar_label);
  o["template"] = json::opt(e.template_);
  o["sort"] = json::opt(e.sort);
  o["view"] = json::opt(e.view);
  o["noteWidth"] = json::opt(e.note_width);
  o["visible"] = json::opt(e.visible);
  o["organized"] = e.organized;
  o["favorite"] = e.favorite;
  o["favoriteIndex"] = json::opt(e.favorite_index);
  o["wordCount"] = e.word_count;
  o["outgoingLinks"] = list(e.outgoing_links);
  // The reader rejects `properties` that is not an object, so such a value is written as an empty
  // one: [1,2] becomes {}, and its content is lost.
  o["properties"] = e.properties.is_object() ? e.properties : Json::object();
  o["listPropertiesDisplay"] = list(e.list_properties_display);
  o["hasH1"] = e.has_h1;
  o["fileKind"] = e.file_kind;
  return o;
}

// Written member by member in `to_json`'s order, with the library's bytes: the cache
// file and the listing answer are built here without a DOM.
void append_json(std::string& out, const VaultEntry& e) {
  using json::append_quoted;
  // Hides the file-level `list` inside this function. The comma goes before every element but the
  // first, so an empty vector gives [] and two elements give ["a","b"].
  auto list = [&out](const std::vector<std::string>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      append_quoted(out, v[i]);
    }
    out += ']';
  };
  auto opt_text = [&out](const std::optional<std::string>& v) {
    if (v) append_quoted(out, *v);
    else out += "null";
  };
  auto opt_int = [&out](const std::optional<std::int64_t>& v) {
    if (v) json::append_int(out, *v);
    else out += "null";
  };
  // Kept apart from opt_int because the dates are unsigned 64-bit, and their upper half does not
  // fit a signed integer.
  auto opt_uint = [&out](const std::optional<std::uint64_t>& v) {
    if (v) json::append_uint(out, *v);
    else out += "null";
  };
  auto flag = [&out](bool b) { out += b ? "true" : "false"; };

  // Text is added after whatever `out` already holds. Only this first key has no leading comma;
  // each later literal carries its own, so a member can be inserted in the middle without touching
  // its neighbours.
  out += "{\"path\":";
  append_quoted(out, e.path);
  out += ",\"filename\":";
  append_quoted(out, e.filename);
  out += ",\"title\":";
  append_quoted(out, e.title);
  out += ",\"isA\":";
  opt_text(e.is_a);
  out += ",\"aliases\":";
  list(e.aliases);
  out += ",\"belongsTo\":";
  list(e.belongs_to);
  out += ",\"relatedTo\":";
  list(e.related_to);
  out += ",\"status\":";
  opt_text(e.status);
  out += ",\"archived\":";
  flag(e.archived);
  out += ",\"modifiedAt\":";
  opt_uint(e.modified_at);
  out += ",\"createdAt\":";
  opt_uint(e.created_at);
  out += ",\"fileSize\":";
  json::append_uint(out, e.file_size);
  out += ",\"snippet\":";
  append_quoted(out, e.snippet);
  out += ",\"relationships\":{";
  bool first = true;
  for (const auto& [k, v] : e.relationships) {
    if (!first) out += ',';
    first = false;
    // Relationship names are data, unlike the fixed keys around them, so they need quoting and
    // escaping.
    append_quoted(out, k);
    out += ':';
    list(v);
  }
  out += "},\"icon\":";
  opt_text(e.icon);
  out += ",\"color\":";
  opt_text(e.color);
  out += ",\"order\":";
  opt_int(e.order);
  out += ",\"sidebarLabel\":";
  opt_text(e.sidebar_label);
  out += ",\"template\":";
  opt_text(e.template_);
  out += ",\"sort\":";
  opt_text(e.sort);
  out += ",\"view\":";
  opt_text(e.view);
  out += ",\"noteWidth\":";
  opt_text(e.note_width);
  out += ",\"visible\":";
  // Three outcomes: null when unset, otherwise true or false. Writing an unset value as false
  // would change the entry on reading back.
  if (e.visible) flag(*e.visible);
  else out += "null";
  out += ",\"organized\":";
  flag(e.organized);
  out += ",\"favorite\":";
  flag(e.favorite);
  out += ",\"favoriteIndex\":";
  opt_int(e.favorite_index);
  out += ",\"wordCount\":";
  json::append_uint(out, e.word_count);
  out += ",\"outgoingLinks\":";
  list(e.outgoing_links);
  out += ",\"properties\":";
  // Must make the same substitution as to_json, or the two outputs differ for a non-object value.
  if (e.properties.is_object()) json::append_compact(out, e.properties);
  else out += "{}";
  out += ",\"listPropertiesDisplay\":";
  list(e.list_properties_display);
  out += ",\"hasH1\":";
  flag(e.has_h1);
  out += ",\"fileKind\":";
  append_quoted(out, e.file_kind);
  out += '}';
}

// Members are converted one after another into a local entry, so an exception leaves the caller
// with no half-filled result. When several members are bad, the first one read here is the one
// reported.
VaultEntry entry_from_json(const Json& o) {
  if (!o.is_object()) json::type_mismatch(o, "struct VaultEntry");
  VaultEntry e;
  e.path = json::as_string(required(o, "path"));
  e.filename = json::as_string(required(o, "filename"));
  e.title = json::as_string(required(o, "title"));
  e.is_a = opt_str(o, "isA");
  e.aliases = json::as_string_list(required(o, "aliases"));
  e.belongs_to = json::as_string_list(required(o, "belongsTo"));
  e.related_to = json::as_string_list(required(o, "relatedTo"));
  e.status = opt_str(o, "status");
  e.archived = json::as_bool(required(o, "archived"));
  e.modified_at = opt_u64(o, "modifiedAt");
  e.created_at = opt_u64(o, "createdAt");
  e.file_size = json::as_u64(required(o, "fileSize"));
  e.snippet = json::as_string(required(o, "snippet"));
  const Json& rel = required(o, "relationships");
  if (!rel.is_object()) json::type_mismatch(rel, "a map");
  for (auto it = rel.begin(); it != rel.end(); ++it) e.relationships[it.key()] = json::as_string_list(it.value());
  e.icon = opt_str(o, "icon");
  e.color = opt_str(o, "color");
  e.order = opt_i64(o, "order");
  e.sidebar_label = opt_str(o, "sidebarLabel");
  e.template_ = opt_str(o, "template");
  e.sort = opt_str(o, "sort");
  e.view = opt_str(o, "view");
  e.note_width = opt_str(o, "noteWidth");
  if (auto* v = optional(o, "visible")) e.visible = json::as_bool(*v);
  e.organized = json::as_bool(required(o, "organized"));
  e.favorite = json::as_bool(required(o, "favorite"));
  e.favorite_index = opt_i64(o, "favoriteIndex");
  e.word_count = json::as_u32(required(o, "wordCount"));
  // Uses find_member rather than `optional`, so only a missing key keeps the default empty list; a
  // null is passed to the list conversion like any other value.
  if (auto* v = json::find_member(o, "outgoingLinks")) e.outgoing_links = json::as_string_list(*v);
  if (auto* v = json::find_member(o, "properties")) {
    // A null also ends here, since null is not an object; only a missing key leaves the initial
    // empty object.
    if (!v->is_object()) json::type_mismatch(*v, "a map");
    e.properties = *v;
  }
  if (auto* v = json::find_member(o, "listPropertiesDisplay")) e.list_properties_display = json::as_string_list(*v);
  e.has_h1 = json::as_bool(required(o, "hasH1"));
  if (auto* v = json::find_member(o, "fileKind")) e.file_kind = json::as_string(*v);
  else e.file_kind = default_file_kind();
  return e;
}

// Calls the vector overload for the children, which calls back here for each node, so recursion
// goes as deep as the folder tree. A folder without subfolders gets an empty array, not null.
Json to_json(const FolderNode& n) {
  Json o = Json::object();
  o["name"] = n.name;
  o["path"] = n.path;
  o["children"] = to_json(n.children);
  return o;
}

Json to_json(const std::vector<FolderNode>& nodes) {
  Json a = Json::array();
  for (const auto& n : nodes) a.push_back(to_json(n));
  return a;
}

}  // namespace velto::vault
