// The scan cache file's form, shared by its writer and its fast reader: the records the
// file holds, its header and the writer of its compact text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "vault/model/entry.h"

namespace velto::vault::cache {

inline constexpr std::uint32_t kCacheVersion = 13;

struct VaultCache {
  std::uint32_t version = kCacheVersion;
  std::string vault_path;
  std::string commit_hash;
  std::vector<VaultEntry> entries;
};

// The cache file read without building its entries, when it holds exactly what the
// writer makes (see `read_cache_stored`): each entry's text, path and date, in order.
struct StoredCache {
  std::uint32_t version = 0;
  std::string vault_path;
  std::string commit_hash;
  std::string_view entries_json;  // the whole entry array, "[...]"
  std::vector<std::string_view> entry_json;
  std::vector<std::string> paths;
  std::vector<std::optional<std::uint64_t>> modified_at;
};

// The cache file's text in one buffer, with its entry array inside.
struct CacheText {
  std::shared_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view entries_json;  // "[...]"
  std::string_view view() const { return {data.get(), size}; }
};

// Strict reader (object or array form; `version` 1 and `vault_path` "" when missing).
VaultCache cache_from_json(const json::Json& v);
// The compact one-line form.
std::string cache_to_bytes(const VaultCache& c);
// The text before the entry array: `{"version":…,"vault_path":…,"commit_hash":…,"entries":`.
std::string cache_header(std::uint32_t version, const std::string& vault_path, const std::string& commit);
// The compact one-line form, built in parallel into one buffer of its size.
CacheText cache_text(std::uint32_t version, const std::string& vault_path, const std::string& commit,
                     const std::vector<VaultEntry>& entries);
std::string cache_bytes(std::uint32_t version, const std::string& vault_path, const std::string& commit,
                        const std::vector<VaultEntry>& entries);

}  // namespace velto::vault::cache
