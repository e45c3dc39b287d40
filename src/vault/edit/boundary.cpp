/*
 * Decides by real location, not by spelling, whether a path lies inside a vault. from_request
 * settles the vault's root and canonical root through build_vault_root_paths. validate_path then
 * canonicalises each path, with real_path for reads or canonicalize_candidate_for_write for
 * writes, and path_has_prefix compares the result with the canonical root. path_escapes_vault
 * applies the write form of that test to a vault its caller names, and returns a reason where the
 * other checks throw.
 */
#include "vault/edit/boundary.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include <filesystem>

#include "core/error.h"
#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"
#include "vault/model/filename_rules.h"
#include "vault/lifecycle/vault_list.h"

namespace velto::vault {
namespace {

constexpr const char* kOutside = kOutsideVault;

// Where a request's path first reaches the file system: one the system refuses as
// invalid (a NUL byte inside, see fs::check_path) resolves to nothing.
std::optional<std::string> real_path(const std::string& p) {
  // realpath takes a C string and would stop at a NUL byte, resolving a shorter path than the one
  // requested.
  if (fs::check_path(p)) return std::nullopt;
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

bool is_blank(const std::optional<std::string>& s) { return !s || text::trim(*s).empty(); }

// Splits into components, dropping empty and "." ones.
std::vector<std::string> components(std::string_view p) {
  std::vector<std::string> out;
  for (auto& c : text::split(p, '/'))
    if (!c.empty() && c != ".") out.push_back(c);
  return out;
}

// The home folder or "/", which never become a vault by themselves.
bool is_too_wide(const std::string& canonical) {
  // Only an exact match is too wide; a folder below the home folder is accepted.
  if (canonical == "/") return true;
  if (auto home = paths::home_dir())
    if (auto h = real_path(*home)) return *h == canonical;
  return false;
}

}  // namespace

bool path_has_prefix(const std::string& path, const std::string& prefix) {
  // The root already ends in a slash, so the separator test below would not work for it.
  if (prefix == "/") return !path.empty() && path.front() == '/';
  if (!text::starts_with(path, prefix)) return false;
  // With the prefix "/v/notes", "/v/notes/a.md" passes because a slash follows, and "/v/notes-old"
  // fails because '-' does.
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

std::optional<std::string> path_escapes_vault(const std::string& vault, const std::string& target) {
  constexpr const char* kEscapes = "target path escapes the vault";
  if (auto bad = fs::check_path(vault)) return fs::error_text(*bad);
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(vault, ec);
  if (ec) return fs::error_text(ec);
  try {
    if (path_has_prefix(canonicalize_candidate_for_write(target), root.string())) return std::nullopt;
  } catch (const CommandError&) {
    // A dangling link, ".." in the missing part or no existing ancestor: the target
    // cannot be shown to stay inside.
  }
  // Reached when the target resolves outside and also when it cannot be resolved, so doubt counts
  // as an escape.
  return kEscapes;
}

std::pair<std::string, std::string> build_vault_root_paths(std::string_view path) {
  std::string root = paths::expand_tilde(path);
  auto canonical = real_path(root);
  if (!canonical) throw CommandError("Active vault is not available");
  // realpath also succeeds on a plain file, so the folder check is separate.
  struct stat st{};
  if (::stat(canonical->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw CommandError("Active vault is not available");
  return {root, *canonical};
}

VaultBoundary VaultBoundary::from_request(const std::optional<std::string>& requested_vault) {
  auto list = vault_list::load_vault_list();
  std::optional<std::pair<std::string, std::string>> active, requested;
  // The active vault is resolved first, even if the request names one, so an unavailable active
  // vault fails the request.
  if (!is_blank(list.active_vault)) active = build_vault_root_paths(*list.active_vault);
  if (!is_blank(requested_vault)) requested = build_vault_root_paths(*requested_vault);
  if (!active && !requested) throw CommandError("No active vault selected");
  if (!active) {
    // Without an active vault a request may open a folder, but never the whole disk or
    // the whole home folder.
    if (is_too_wide(requested->second)) throw CommandError("No active vault selected");
    return {requested->first, requested->second};
  }
  if (!requested) return {active->first, active->second};
  // Canonical forms are compared, so a request may name the active vault through a symbolic link.
  if (components(active->second) != components(requested->second))
    throw CommandError("Vault path must match the active vault");
  // Keeps the request's own spelling as `root`, the base to which validate_path joins relative
  // paths.
  return {requested->first, requested->second};
}

bool VaultBoundary::contains_canonical(const std::string& canonical) const {
  return path_has_prefix(canonical, canonical_root);
}

// Climbs one component per round until something exists. If only "/v" exists, "/v/a/b.md" puts
// "b.md" and then "a" in `missing`; "/v" resolves, and joining the names in reverse gives
// "/v/a/b.md" again.
std::string canonicalize_candidate_for_write(const std::string& path) {
  if (fs::check_path(path)) throw CommandError(kOutside);
  std::string current = path;
  std::vector<std::string> missing;
  for (;;) {
    struct stat st{};
    // stat follows links, so a link with an existing target is resolved here and only a dangling
    // one reaches the lstat below.
    if (!current.empty() && ::stat(current.c_str(), &st) == 0) {
      auto canonical = real_path(current);
      if (!canonical) throw CommandError(kOutside);
      std::string out = *canonical;
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Avoids a double slash when the existing ancestor is "/".
        if (out.empty() || out.back() != '/') out += '/';
        out += *it;
      }
      return out;
    }
    // A dangling symbolic link would be written through to wherever it points.
    if (!current.empty() && ::lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      throw CommandError(kOutside);
    // Take the last component as a missing name ("." components are skipped).
    while (current.size() > 1 && current.back() == '/') current.pop_back();
    auto slash = current.rfind('/');
    std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    std::string parent;
    if (slash == std::string::npos) parent = "";
    else if (slash == 0) parent = "/";
    else parent = current.substr(0, slash);
    if (name == ".") {
      if (parent.empty()) throw CommandError(kOutside);
      current = parent;
      continue;
    }
    // A ".." after a missing name cannot be resolved by the system, and cancelling it as text
    // could hide where the path leads. Stopping at "/" ends the climb.
    if (name.empty() || name == ".." || current == "/") throw CommandError(kOutside);
    missing.push_back(name);
    // A relative path whose first component is missing ends here; it does not fall back on the
    // working directory.
    if (parent.empty()) throw CommandError(kOutside);
    current = parent;
  }
}

std::string VaultBoundary::validate_path(std::string_view path, bool for_write) const {
  std::string expanded = paths::expand_tilde(path);
  std::string candidate = !expanded.empty() && expanded.front() == '/' ? expanded : paths::join(root, expanded);
  std::string canonical;
  if (!for_write) {
    auto c = real_path(candidate);
    if (!c) throw CommandError("File does not exist");
    canonical = *c;
  } else {
    canonical = canonicalize_candidate_for_write(candidate);
  }
  // Tested after links are resolved, so a link inside the vault that points outside is refused.
  if (!contains_canonical(canonical)) throw CommandError(kOutside);
  return text::utf8_lossy(candidate);
}

std::vector<std::string> VaultBoundary::validate_existing_paths(const std::vector<std::string>& paths) const {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const auto& p : paths) out.push_back(validate_path(p, false));
  return out;
}

void validate_view_filename(std::string_view filename) {
  // ".yml" alone passes this test and reaches validate_portable_name_segment as an empty stem.
  if (filename.size() <= 3 || !text::ends_with(filename, ".yml")) throw CommandError("Filename must end with .yml");
  std::string_view f = filename;
  if (f.find('/') != std::string_view::npos || f == "." || f == "..") throw CommandError("Invalid view filename");
  std::string stem(f.substr(0, f.size() - 4));
  validate_portable_name_segment(stem, "Invalid view filename");
}

}  // namespace velto::vault
