/*
 * Creates, deletes and renames folders inside a vault. Checks on the text of the relative path
 * come first, then checks of where it really leads, and the disk is changed last. Both kinds are
 * needed: the text check stops "..", but only resolving the path shows that a link leads out of
 * the vault. Delete judges its last component by what it points at, while rename needs only the
 * parent inside, because it moves the entry itself. Creating relies on the boundary object, and
 * the other two take the vault root as text.
 */
#include "vault/edit/folders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "vault/edit/boundary.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "vault/model/filename_rules.h"

namespace velto::vault {
namespace {

namespace stdfs = std::filesystem;

// Doubled and trailing slashes vanish, so "a//b/" gives a and b. The parts "." and ".." are kept
// for the caller to judge.
std::vector<std::string> components(std::string_view rel) {
  std::vector<std::string> out;
  for (auto& part : text::split(rel, '/'))
    if (!part.empty()) out.push_back(part);
  return out;
}

// Follows the links on the way and needs the whole path to exist; any failure gives nullopt.
std::optional<std::string> real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

std::string canonical_root_of(const std::string& vault_root) {
  auto r = real_path(vault_root);
  if (!r) throw CommandError("Active vault is not available");
  return *r;
}

// The joined path's parent must resolve inside the vault (links in the middle followed);
// the last component may itself be a link and is then judged by what it points at.
void ensure_resolves_inside(const std::string& canonical_root, const std::string& joined, bool follow_last) {
  std::optional<std::string> resolved;
  if (follow_last) {
    resolved = real_path(joined);
  } else {
    // Only the parent is resolved, and the last name is put back as text. For a link named alias
    // in the vault this gives its place in the vault, not its target.
    auto parent = real_path(fs::parent(joined));
    if (parent) resolved = *parent + "/" + stdfs::path(joined).filename().string();
  }
  // A path that does not resolve is refused in the same way as one outside.
  if (!resolved || !path_has_prefix(*resolved, canonical_root))
    throw CommandError("Path must stay inside the active vault");
  // Reached, for example, by a link in the vault that points back at the root, which no check on
  // the text could notice.
  if (*resolved == canonical_root) throw CommandError("Folder path cannot target the vault root");
}

}  // namespace

std::string ensure_relative_folder_path(std::string_view folder_path) {
  std::string p = text::trim(folder_path);
  if (p.empty()) throw CommandError("Folder path cannot be empty");
  if (p.front() == '/') throw CommandError("Folder path must be relative to the vault root");
  // Compares whole components, so a name such as "a..b" passes. A lone "." passes too, and the
  // callers deal with it.
  for (auto& c : components(p))
    if (c == "..") throw CommandError("Folder path cannot escape the vault root");
  return p;
}

std::string display_relative_path(std::string_view relative) {
  return text::replace_all(text::utf8_lossy(relative), "\\", "/");
}

std::string create_folder(const VaultBoundary& b, const std::string& name, const std::optional<std::string>& parent) {
  // Joining an absolute name drops the parent, so a name like "/x" leaves rel absolute and is
  // refused on the next line.
  stdfs::path rel = parent && !parent->empty() ? stdfs::path(*parent) / name : stdfs::path(name);
  if (text::trim(rel.string()).empty() || rel.is_absolute()) throw CommandError(kOutsideVault);
  for (const auto& part : rel) {
    std::string s = part.string();
    if (s.empty() || s == ".") continue;  // "a/./b" and a trailing "/" vanish when split
    // Covers each component, those of the parent included: "a/.b/c" is refused for its middle
    // part.
    if (s == ".." || s.front() == '.') throw CommandError(kOutsideVault);
  }
  std::string target = b.root + "/" + rel.string();
  std::string canonical;
  try {
    canonical = canonicalize_candidate_for_write(target);
  } catch (const CommandError&) {
    throw CommandError(kOutsideVault);
  }
  if (!b.contains_canonical(canonical)) throw CommandError(kOutsideVault);
  // Looks at the name alone. "a/b" gets through the checks above and is refused here, so a nested
  // folder has to be asked for through the parent.
  validate_portable_name_segment(name, "Invalid folder name");
  // lstat does not follow a link, so a dangling link with this name counts as taken, and so does a
  // plain file.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) fail("Folder '{}' already exists", name);
  if (auto ec = fs::create_dirs(target)) fail("Failed to create folder: {}", fs::error_text(*ec));
  return name;
}

std::string delete_folder(const std::string& vault_root, std::string_view folder_path) {
  std::string rel = ensure_relative_folder_path(folder_path);
  std::vector<std::string> parts;
  for (auto& c : components(rel))
    if (c != ".") parts.push_back(c);
  // "." and "./" leave no parts. Without this stop the joined path would be the vault root itself,
  // and the whole vault would be removed.
  if (parts.empty()) throw CommandError("Folder path cannot target the vault root");
  // Building the path from its parts leaves no trailing "/", which would make the system follow a
  // link instead of naming it.
  std::string joined = vault_root;
  for (auto& c : parts) joined += "/" + c;
  struct stat st {};
  if (::stat(joined.c_str(), &st) != 0) fail("Folder does not exist: {}", folder_path);
  if (!S_ISDIR(st.st_mode)) fail("Not a folder: {}", folder_path);
  // A link named like a folder must not carry the removal out of the vault: judge it by
  // its target, then remove only the link itself.
  ensure_resolves_inside(canonical_root_of(vault_root), joined, true);
  std::error_code ec;
  stdfs::remove_all(joined, ec);  // does not follow links below the folder
  if (ec) fail("Failed to delete folder: {}", fs::error_text(ec));
  return display_relative_path(rel);
}

FolderRename rename_folder(const std::string& vault_root, std::string_view folder_path, std::string_view new_name) {
  std::string rel = ensure_relative_folder_path(folder_path);
  std::string name = text::trim(new_name);
  if (name.empty()) throw CommandError("Folder name cannot be empty");
  validate_portable_name_segment(name, "Invalid folder name");
  std::vector<std::string> parts;
  for (auto& c : components(rel))
    if (c != ".") parts.push_back(c);
  std::string joined = vault_root;
  for (auto& c : parts) joined += "/" + c;
  struct stat st {};
  if (::stat(joined.c_str(), &st) != 0) fail("Folder does not exist: {}", folder_path);
  if (!S_ISDIR(st.st_mode)) fail("Not a folder: {}", folder_path);
  // Comes after the stat, which "." passes as an existing folder, and must come before back(),
  // which is undefined on an empty vector.
  if (parts.empty()) throw CommandError("Folder path cannot target the vault root");
  const std::string& old_name = parts.back();
  // Has to return before the check for an existing target, which would find the folder itself and
  // call the name taken.
  if (old_name == name) {
    auto shown = display_relative_path(rel);
    return {shown, shown};
  }
  // The rename moves the entry named by the path (a link stays a link), so its parent
  // must lie inside the vault.
  ensure_resolves_inside(canonical_root_of(vault_root), joined, false);
  // Keeps all parts but the last: "Projects/Old" renamed to "New" gives "Projects/New".
  std::string new_rel;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) new_rel += parts[i] + "/";
  new_rel += name;
  std::string target = vault_root + "/" + new_rel;
  struct stat tst {};
  if (::lstat(target.c_str(), &tst) == 0) fail("Folder '{}' already exists", display_relative_path(new_rel));
  // No replace: an empty folder made between the check and the rename is kept.
  if (::renameat2(AT_FDCWD, joined.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // errno is copied at once, because the calls that build the message may change it.
    int err = errno;
    if (err == EEXIST) fail("Folder '{}' already exists", display_relative_path(new_rel));
    fail("Failed to rename folder: {}", fs::error_text(std::error_code(err, std::generic_category())));
  }
  return {display_relative_path(rel), display_relative_path(new_rel)};
}

}  // namespace velto::vault
