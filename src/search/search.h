// Full-text search of a vault's Markdown notes: plain substring matching after Unicode
// lower-casing, scored by title and body hits, with a one-line snippet around the first
// hit. No index: every call reads the notes (spread over threads); a newer search of the
// same vault makes an older one stop early.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace velto::search {

struct SearchOptions {
  std::string vault_path;
  std::string query;
  std::string mode;
  std::size_t limit = 20;
  bool hide_gitignored_files = true;
};

struct SearchResult {
  std::string title;
  std::string path;
  std::string snippet;
  double score = 0;
};

struct SearchResponse {
  std::vector<SearchResult> results;
  std::uint64_t elapsed_ms = 0;
  std::string query;
  std::string mode;
  bool superseded = false;  // a newer search of the same vault took over; results are partial
};

json::Json to_json(const SearchResponse& r);

SearchResponse search_vault_with_options(const SearchOptions& options);

// The scoring of one note (exposed for tests): nothing when the note does not match.
std::optional<SearchResult> score_note(const std::string& path, const std::string& filename, const std::string& text,
                                       const std::string& lowered_query);
// The snippet around the first hit of `lowered_query` in the lower-cased text.
std::string snippet_for(const std::string& text, const std::string& lowered_text, const std::string& lowered_query);

}  // namespace velto::search
