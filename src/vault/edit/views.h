// Saved views: one YAML file per view in the vault's "views" folder (files in the old
// ".velto/views" folder are moved there on listing). The backend stores the filters; it
// never evaluates them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::vault {

// The ten operations, in this order.
inline const std::vector<std::string>& filter_op_names() {
  static const std::vector<std::string> names = {"equals",   "not_equals", "contains", "not_contains",
                                                 "any_of",   "none_of",    "is_empty", "is_not_empty",
                                                 "before",   "after"};
  return names;
}

struct FilterNode;

struct FilterGroup {
  bool any = false;  // "any" group, else "all"
  std::vector<FilterNode> members;
};

struct FilterCondition {
  std::string field;
  std::string op;
  json::Json value;  // null when absent
  bool regex = false;
};

struct FilterNode {
  std::optional<FilterCondition> condition;  // else a nested group
  std::vector<FilterGroup> group;            // one element when this node is a group
};

struct ViewDefinition {
  std::string name;
  std::optional<std::string> icon;
  std::optional<std::string> color;
  std::optional<std::int64_t> order;
  std::optional<std::string> sort;
  std::vector<std::string> list_properties_display;
  FilterGroup filters;
};

struct ViewFile {
  std::string filename;
  ViewDefinition definition;
};

// Readers of the definition: from a view file's YAML tree (texts accept any scalar) and
// from the command's JSON argument (an object, or the seven values in field order).
// Throw json::DecodeError.
ViewDefinition view_definition_from_yaml(const json::Json& tree);
ViewDefinition view_definition_from_json(const json::Json& value);

json::Json to_json(const ViewDefinition& d);
json::Json to_json(const ViewFile& f);
// The view file's text in its fixed writing form.
std::string view_to_yaml(const ViewDefinition& d);

std::vector<ViewFile> scan_views(const std::string& vault);
// "Filename must end with .yml", "Failed to create views directory: {}",
// "Failed to serialize view: {}", "Failed to write view file: {}".
void save_view(const std::string& vault, const std::string& filename, const ViewDefinition& d);
// A missing file counts as deleted; "Failed to delete view: {}".
void delete_view(const std::string& vault, const std::string& filename);

}  // namespace velto::vault
