/*
 * Keeps the list of folders the webview may load from, shared in the app state under its mutex.
 * Adding a folder stores its resolved path plus the given spelling if that differs, and a check
 * resolves both sides before comparing them.
 */
#include "commands/vault/asset_scope.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "commands/vault/boundary.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"

namespace velto::commands::vault {

void sync_vault_asset_scope(lib::AppState& app, const std::string& folder) {
  char buf[PATH_MAX];
  // An unresolvable folder throws here, before the list is touched.
  if (!::realpath(folder.c_str(), buf))
    fail("Failed to resolve asset scope for {}: {}", folder,
         fs::error_text(std::error_code(errno, std::generic_category())));
  std::vector<std::string> candidates = {text::utf8_lossy(buf)};
  // Trailing slashes go, so "/a/v/" is stored as "/a/v", while "/" itself is kept.
  std::string given = text::utf8_lossy(folder);
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  if (given != candidates.front()) candidates.push_back(given);
  std::lock_guard lock(app.asset_scope.mutex);
  for (auto& c : candidates)
    if (std::find(app.asset_scope.roots.begin(), app.asset_scope.roots.end(), c) == app.asset_scope.roots.end())
      app.asset_scope.roots.push_back(c);
}

bool asset_scope_allows(lib::AppState& app, const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return false;
  std::string canonical = buf;
  std::lock_guard lock(app.asset_scope.mutex);
  for (const auto& root : app.asset_scope.roots) {
    char rb[PATH_MAX];
    // Roots are resolved again at each check because a stored spelling may be a symbolic link; one
    // that no longer resolves is compared as stored.
    std::string r = ::realpath(root.c_str(), rb) ? std::string(rb) : root;
    if (path_has_prefix(canonical, r)) return true;
  }
  return false;
}

}  // namespace velto::commands::vault
