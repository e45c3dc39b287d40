// The scan cache: per vault, the last entry list in one JSON file outside the vault
// (`~/.velto/cache/{hash}.json`, or `$VELTO_CACHE_DIR`), tagged with the git commit it was
// built at. A listing asks git what changed since and re-parses only those files; the
// file is replaced atomically under a lock file shared with other processes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fs.h"
#include "vault/index/cache_file.h"
#include "vault/model/entry.h"

namespace velto::vault::cache {




// A listing through the cache. When nothing changed since the cache was stored, it is the
// stored file itself (`stored`): its entry texts are the answer as they stand. Otherwise
// `entries`. `entries_json`, when not empty, is the compact text of the whole listing in
// the cache file just read or written, kept alive by `owner`.
struct Listing {
  std::shared_ptr<const void> owner;
  std::string_view entries_json;
  std::optional<StoredCache> stored;
  std::vector<VaultEntry> entries;
  // With `stored` and when asked for: which stored entries git ignores.
  std::optional<std::vector<char>> stored_ignored;
};


// (byte count, SipHash-1-3 of the length and the bytes): two files are the same when equal.
using Fingerprint = std::pair<std::uint64_t, std::uint64_t>;

// All entries of the vault, through the cache when git can tell what changed. Throws
// CommandError "Vault path does not exist or is not a directory: {}"; cache failures
// never fail a listing.
std::vector<VaultEntry> scan_vault_cached(const std::string& vault);
// The same listing, answered from the stored file when nothing changed. With
// `find_ignored`, which of the stored entries git ignores is found too, while git reports
// the working tree's state (`Listing::stored_ignored`).
Listing list_vault_cached(const std::string& vault, bool find_ignored = false);

// The cache folder: $VELTO_CACHE_DIR, else ~/.velto/cache; nothing without a home folder.
std::optional<std::string> cache_dir();
// The vault's cache file ("{16 hex digits}.json" from the path as given); nothing
// without a cache folder.
std::optional<std::string> cache_path(const std::string& vault);
// SipHash-1-3 with zero keys over the bytes.
std::uint64_t siphash13(std::string_view bytes);
// The 64-bit hash that names a vault's cache file (the path text, then 0xFF).
std::uint64_t vault_hash(const std::string& vault);
// Deletes the file; "not found" is fine; other failures are logged.
void remove_cache_file(const std::string& path, std::string_view label);
Fingerprint cache_fingerprint(std::string_view bytes);
// The entry path relative to the vault (prefix removed as text).
std::string to_relative_path(std::string_view entry_path, std::string_view vault);
// Paths git lists as changed in the working tree (modified, deleted, renamed both ways)
// or untracked and not ignored; hidden paths left out. Nothing when git cannot answer.
// `prefix` is the vault's place below the repository's top folder ("notes/" or ""): git's
// status names paths from the top, so they are cut to the vault and others dropped.
std::optional<std::vector<std::string>> git_uncommitted_files(const std::string& vault, const std::string& prefix = "");


}  // namespace velto::vault::cache
