// The fast reader of the scan cache file: one pass over the compact JSON text straight
// into `VaultCache`, without building a document first. It answers only when it is sure
// of giving exactly what `cache_from_json(json::parse(bytes, {.reject_duplicate_keys =
// true}))` gives; anything else (the array form, a member given twice, an unexpected
// type, trailing bytes, ...) gives nothing, and the caller runs the general reader, which
// produces the same result or the right error message.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vault/index/cache_file.h"

namespace velto::vault::cache {

std::optional<VaultCache> read_cache_fast(std::string_view bytes);

// The cache file checked without keeping its entries: it answers only when the text is
// exactly what `cache_bytes` writes for what it holds (each entry is read and written
// again, in parallel, and must give back its own bytes), so that the stored entry texts
// can stand for the entries. Anything else gives nothing.
std::optional<StoredCache> read_cache_stored(std::string_view bytes);
// The entries of a checked stored cache, built in parallel.
std::vector<VaultEntry> stored_entries(const StoredCache& c);

}  // namespace velto::vault::cache
