/*
 * Converts the scan cache between its records and its JSON text. Reading goes through a parsed
 * JSON value, while writing skips the JSON tree for entries and appends their text straight into
 * one buffer. The byte-string writers are thin layers over that buffer builder, so each form comes
 * out identical for the same input.
 */
#include "vault/index/cache_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/parallel.h"

namespace velto::vault::cache {

using json::Json;

VaultCache cache_from_json(const Json& v) {
  json::RecordReader r(v, "VaultCache", {"version", "vault_path", "commit_hash", "entries"});
  VaultCache c;
  c.version = r.opt_u32("version").value_or(1);
  c.vault_path = r.opt_string("vault_path").value_or("");
  c.commit_hash = json::as_string(r.require("commit_hash"));
  const Json& entries = r.require("entries");
  if (!entries.is_array()) json::type_mismatch(entries, "a sequence");
  c.entries.reserve(entries.size());
  for (const auto& e : entries) c.entries.push_back(entry_from_json(e));
  return c;
}

std::string cache_header(std::uint32_t version, const std::string& vault_path, const std::string& commit) {
  std::string out = "{\"version\":" + std::to_string(version) + ",\"vault_path\":";
  // With `replace`, bytes that are not valid UTF-8 become U+FFFD; the default handler would throw.
  out += Json(vault_path).dump(-1, ' ', false, Json::error_handler_t::replace);
  out += ",\"commit_hash\":";
  out += Json(commit).dump(-1, ' ', false, Json::error_handler_t::replace);
  out += ",\"entries\":";
  return out;
}

CacheText cache_text(std::uint32_t version, const std::string& vault_path, const std::string& commit,
                     const std::vector<VaultEntry>& entries) {
  // Pieces of entries are written twice, in parallel, into a reused buffer per piece:
  // first to learn their sizes, then into their places in one buffer of the exact size, so
  // that the large text is touched once, by every thread at once.
  const std::string header = cache_header(version, vault_path, commit);
  constexpr std::size_t kPiece = 64;
  // Rounds up: 130 entries give 193 / 64 = 3 pieces, the last holding entries 128 and 129. No
  // entries give no pieces.
  const std::size_t pieces = (entries.size() + kPiece - 1) / kPiece;
  auto write_piece = [&](std::size_t p, std::string& buf) {
    buf.clear();
    for (std::size_t i = p * kPiece; i < std::min(entries.size(), (p + 1) * kPiece); ++i) {
      // The comma goes before every entry but the very first, so pieces join with nothing between
      // them.
      if (i) buf += ',';
      append_json(buf, entries[i]);
    }
  };
  std::vector<std::size_t> offset(pieces + 1, 0);
  parallel::parallel_for(pieces, [&](std::size_t p) {
    thread_local std::string buf;
    write_piece(p, buf);
    // Each piece writes only its own slot, so the threads need no lock.
    offset[p + 1] = buf.size();
  }, 4);
  offset[0] = header.size() + 1;  // the header, then '['
  // Turns sizes into start positions: a 50-byte header and pieces of 10, 20 and 5 bytes give 51,
  // 61, 81 and 86, so the total is 88.
  for (std::size_t p = 0; p < pieces; ++p) offset[p + 1] += offset[p];
  CacheText t;
  t.size = offset[pieces] + 2;  // then "]}"
  t.data = std::make_shared_for_overwrite<char[]>(t.size);
  char* out = t.data.get();
  std::memcpy(out, header.data(), header.size());
  out[header.size()] = '[';
  parallel::parallel_for(pieces, [&](std::size_t p) {
    thread_local std::string buf;
    // Must yield the same bytes as the first pass, or the pieces would overlap or leave gaps.
    write_piece(p, buf);
    std::memcpy(out + offset[p], buf.data(), buf.size());
  }, 4);
  std::memcpy(out + offset[pieces], "]}", 2);
  // Runs from '[' through ']', leaving out the final '}'. It points into `data`, so it is valid
  // only while that buffer lives.
  t.entries_json = std::string_view(out + header.size(), t.size - header.size() - 1);
  return t;
}

std::string cache_bytes(std::uint32_t version, const std::string& vault_path, const std::string& commit,
                        const std::vector<VaultEntry>& entries) {
  return std::string(cache_text(version, vault_path, commit, entries).view());
}

std::string cache_to_bytes(const VaultCache& c) { return cache_bytes(c.version, c.vault_path, c.commit_hash, c.entries); }

}  // namespace velto::vault::cache
