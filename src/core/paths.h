// The home folder, tilde expansion and the XDG base folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::paths {

// HOME when set and not empty, else the user database's home folder, else nothing.
// Looked up afresh on every call.
std::optional<std::string> home_dir();
// "~" -> home; "~/rest" -> home joined with rest; anything else unchanged.
std::string expand_tilde(std::string_view path);
// $XDG_CONFIG_HOME (absolute) or ~/.config; nothing without a home folder.
std::optional<std::string> config_dir();
// $XDG_DATA_HOME (absolute) or ~/.local/share; nothing without a home folder.
std::optional<std::string> data_dir();
// Joins two path parts with the platform rule: an absolute `b` replaces `a`.
std::string join(std::string_view a, std::string_view b);
// A path's components for comparing folders: a leading "/" kept as its own component,
// empty components and "." (except a leading one) dropped, so "a//b/" and "a/b" compare equal.
std::vector<std::string> components(std::string_view path);

enum class NameOrder { Ascending, Descending };
// The entries of "<home>/.nvm/versions/node", one per Node version the version manager
// installed, as full paths in the byte order of their names; with `folders_only` only the
// entries that are folders (symbolic links followed). Empty when the folder is missing.
std::vector<std::string> nvm_version_folders(std::string_view home, NameOrder order, bool folders_only);

}  // namespace velto::paths
