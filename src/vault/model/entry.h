// The note record (`VaultEntry`, one scanned vault file, 32 fields) and the folder-tree
// node (`FolderNode`), with their JSON forms.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::vault {

struct VaultEntry {
  std::string path;
  std::string filename;
  std::string title;
  std::optional<std::string> is_a;
  std::vector<std::string> aliases;
  std::vector<std::string> belongs_to;
  std::vector<std::string> related_to;
  std::optional<std::string> status;
  bool archived = false;
  std::optional<std::uint64_t> modified_at;
  std::optional<std::uint64_t> created_at;
  std::uint64_t file_size = 0;
  std::string snippet;
  std::map<std::string, std::vector<std::string>> relationships;
  std::optional<std::string> icon;
  std::optional<std::string> color;
  std::optional<std::int64_t> order;
  std::optional<std::string> sidebar_label;
  std::optional<std::string> template_;
  std::optional<std::string> sort;
  std::optional<std::string> view;
  std::optional<std::string> note_width;
  std::optional<bool> visible;
  bool organized = false;
  bool favorite = false;
  std::optional<std::int64_t> favorite_index;
  std::uint32_t word_count = 0;
  std::vector<std::string> outgoing_links;
  json::Json properties = json::Json::object();  // free keys with simple values
  std::vector<std::string> list_properties_display;
  bool has_h1 = false;
  std::string file_kind = "markdown";  // "markdown", "text" or "binary"

  bool operator==(const VaultEntry&) const = default;
};

// "markdown": the kind a stored entry without `fileKind` takes.
std::string default_file_kind();

// All 32 members in declaration order, absent values as null.
json::Json to_json(const VaultEntry& e);
// Appends the compact JSON form of `e` to `out` (the same bytes as dumping `to_json`).
void append_json(std::string& out, const VaultEntry& e);
// Strict reader: required members present and of their type, optional ones may be null
// or missing, defaults for `outgoingLinks`, `properties`, `listPropertiesDisplay`,
// `fileKind`; unknown members ignored. Throws json::DecodeError.
VaultEntry entry_from_json(const json::Json& v);

struct FolderNode {
  std::string name;
  std::string path;  // relative to the vault, "/"-separated
  std::vector<FolderNode> children;
};

json::Json to_json(const FolderNode& n);
json::Json to_json(const std::vector<FolderNode>& nodes);

}  // namespace velto::vault
