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

}  // namespace velto::paths
