// The fast reader of the scan cache file: one pass over the compact JSON text straight
// into `VaultCache`, without building a document first. It answers only when it is sure
// of giving exactly what `cache_from_json(json::parse(bytes, {.reject_duplicate_keys =
// true}))` gives; anything else (the array form, a member given twice, an unexpected
// type, trailing bytes, ...) gives nothing, and the caller runs the general reader, which
// produces the same result or the right error message.
#pragma once

#include <optional>
#include <string_view>

#include "vault/cache.h"

namespace velto::vault::cache {

std::optional<VaultCache> read_cache_fast(std::string_view bytes);

}  // namespace velto::vault::cache
