// The starter vault "Getting Started": its default place in the Documents folder, the check
// whether a folder counts as a vault, and its creation (clone, detach from the remote,
// refresh guidance files and type notes, commit what changed).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto::vault::getting_started {

// The built-in starter repository, used when VELTO_GETTING_STARTED_REPO_URL is not set.
extern const std::string_view kDefaultStarterRepoUrl;
inline constexpr std::string_view kPrepareCommitMessage = "Initialize Velto config files";

// The environment variable when set (even empty), else the built-in address.
std::string starter_repo_url();
// <Documents>/Getting Started; throws CommandError "Could not determine Documents directory".
std::string default_vault_path();
// Whether a ("~"-expanded) path counts as a vault: any folder, except that the default
// path must also hold the starter marker files.
bool vault_exists(const std::string& path);
// Clones the starter vault into `target` and prepares it; gives its canonical path.
std::string create_getting_started_vault(const std::string& target);

}  // namespace velto::vault::getting_started
