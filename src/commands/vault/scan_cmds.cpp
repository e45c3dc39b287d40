// Listing commands: the vault's entries (through the scan cache), a full rescan, the
// folder tree and the reload of one entry.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "commands/expand_tilde.h"
#include "commands/vault/asset_scope.h"
#include "commands/vault/boundary.h"
#include "core/text.h"
#include "lib/dispatcher.h"
#include "settings/settings.h"
#include "vault/index/cache.h"
#include "vault/index/ignored.h"
#include "vault/index/scan.h"
#include "vault/lifecycle/vault_list.h"

namespace velto::commands::vault {
namespace {
using json::Json;
using lib::CommandRegistrar;
using lib::Context;
namespace v = velto::vault;

// The listing as compact JSON text, written entry by entry without a DOM.
std::string entries_text(const std::vector<v::VaultEntry>& entries) {
  // The 2 is for the brackets. The sum is only a reservation to avoid repeated copying while the
  // text grows; an entry longer than estimated costs a reallocation, not a wrong result.
  std::size_t estimate = 2;
  for (const auto& e : entries) estimate += 640 + e.path.size() + e.filename.size() + e.title.size() + e.snippet.size();
  std::string out;
  out.reserve(estimate);
  out += '[';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    v::append_json(out, entries[i]);
  }
  out += ']';
  return out;
}

// Answers a listing as raw JSON text, by one of two routes. A fresh listing comes with entry
// objects, which are filtered and written out if something is hidden. An unchanged cache comes
// with stored texts, which are sent whole or joined without the hidden ones.
Json list_entries(Context& c, const std::string& vault) {
  const bool hide = settings::hide_gitignored_files();
  auto listing = v::cache::list_vault_cached(vault, hide);
  if (!listing.stored) {
    // The count must be taken before the entries are moved into the filter; comparing it with what
    // comes back tells whether anything was hidden.
    const std::size_t all = listing.entries.size();
    auto shown = v::filter_gitignored_entries(vault, std::move(listing.entries), hide);
    // Nothing hidden: the text the cache file was just written with is the answer.
    if (shown.size() == all && !listing.entries_json.empty())
      return c.answer_raw(lib::RawJson(listing.owner, listing.entries_json));
    return c.answer_raw(entries_text(shown));
  }
  // Nothing changed since the cache was stored: its entry texts are the answer.
  const auto& stored = *listing.stored;
  // Flags that came with the listing are reused; otherwise they are worked out here. There is one
  // flag per stored path, in the same order as `entry_json`, and the loop below depends on that.
  auto hidden = listing.stored_ignored ? std::move(*listing.stored_ignored) : v::gitignored_flags(vault, stored.paths, hide);
  if (std::find(hidden.begin(), hidden.end(), 1) == hidden.end())
    return c.answer_raw(lib::RawJson(listing.owner, listing.entries_json));
  std::string out = "[";
  for (std::size_t i = 0; i < stored.entry_json.size(); ++i) {
    if (hidden[i]) continue;
    // The comma depends on what has been written, not on `i`, because the first entries may be
    // hidden: with flags 1, 0, 0 a test on `i` would give "[," at the start.
    if (out.size() > 1) out += ',';
    out += stored.entry_json[i];
  }
  out += ']';
  return c.answer_raw(std::move(out));
}

// Resolves symlinks and dots. `realpath` needs the path to exist, so a missing file gives nullopt;
// its buffer must hold PATH_MAX bytes.
std::optional<std::string> canonical(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

std::size_t component_count(const std::string& p) {
  std::size_t n = 0;
  // Empty pieces are skipped so that leading, doubled and trailing slashes do not count: "/a//b/"
  // gives 2 and "/" gives 0.
  for (const auto& c : text::split(p, '/')) n += !c.empty();
  return n;
}

// The known vault that holds `path` (the deepest; a later one on a tie), as written.
std::optional<std::string> infer_vault(const std::string& path) {
  auto list = v::vault_list::load_vault_list();
  // File and vaults are compared in resolved form, so a vault reached through a symlink still
  // matches. A file that does not exist belongs to no vault.
  auto file = canonical(path);
  if (!file) return std::nullopt;
  std::vector<std::string> candidates;
  for (const auto& e : list.vaults) candidates.push_back(expand_tilde(e.path));
  // Added last so that the active vault wins a tie against the same folder in the list.
  if (list.active_vault) candidates.push_back(expand_tilde(*list.active_vault));
  std::optional<std::string> best;
  std::size_t best_depth = 0;
  for (const auto& c : candidates) {
    auto cc = canonical(c);
    if (!cc || !path_has_prefix(*file, *cc)) continue;
    auto depth = component_count(*cc);
    // For /h/V/sub/n.md with the vaults /h/V and /h/V/sub the depths are 2 and 3, so the inner one
    // is chosen in either order. `c` is kept instead of the resolved `cc`, so the result has the
    // spelling of the list with `~` expanded.
    if (!best || depth >= best_depth) best = c, best_depth = depth;
  }
  return best;
}

const CommandRegistrar list_vault_cmd("list_vault", [](Context& c) -> Json {
  return list_entries(c, expand_tilde(c.args.text("path")));
});

const CommandRegistrar reload_vault_cmd("reload_vault", [](Context& c) -> Json {
  auto vault = expand_tilde(c.args.text("path"));
  // Comes first so that a vault folder that cannot be resolved fails here, before its cache file
  // is removed.
  sync_vault_asset_scope(c.app, vault);
  // Without the cache file the listing below has to scan the vault again. When there is no cache
  // path, there is nothing to remove.
  if (auto cp = v::cache::cache_path(vault)) v::cache::remove_cache_file(*cp, "cache file");
  return list_entries(c, vault);
});

const CommandRegistrar list_vault_folders_cmd("list_vault_folders", [](Context& c) -> Json {
  auto vault = expand_tilde(c.args.text("path"));
  struct stat st{};
  // `stat` follows symlinks, so a link to a folder is accepted. A missing path and a plain file
  // get the same message.
  if (::stat(vault.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) fail("Not a directory: {}", vault);
  auto tree = v::build_tree(vault, vault);
  return v::to_json(v::filter_gitignored_folders(vault, std::move(tree), settings::hide_gitignored_files()));
});

const CommandRegistrar reload_vault_entry_cmd("reload_vault_entry", [](Context& c) -> Json {
  auto path = c.args.text("path");
  std::optional<std::string> vault = c.args.opt_text("vaultPath");
  if (!vault) {
    auto expanded = expand_tilde(path);
    // A vault is looked up only for an absolute path to an existing file. A relative path leaves
    // `vault` empty and is resolved in the active vault; a missing file is left for the check
    // below to report.
    if (!expanded.empty() && expanded.front() == '/' && canonical(expanded)) vault = infer_vault(expanded);
  }
  // An inferred vault gets no special treatment: a note in a known but inactive vault is refused
  // with "Vault path must match the active vault".
  return with_validated_path(vault, path, false, [](const std::string&, const std::string& p) {
    return v::to_json(v::reload_entry(p));
  });
});

}  // namespace
}  // namespace velto::commands::vault
