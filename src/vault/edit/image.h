// Files the editor pastes or drops into a note, stored in the vault's flat "attachments"
// folder under "{milliseconds}-{sanitised name}" (a "-2", "-3", ... before the extension
// when that name is taken). Every store writes a temporary file and then claims the name
// without replacing anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velto::vault {

// Largest file a copy accepts (a pasted file is bounded by the command's own size).
inline constexpr std::uint64_t kMaxAttachmentBytes = 512ull * 1024 * 1024;

// Letters and digits (any script), "-", "." and "_" kept; every other character becomes "_".
std::string sanitize_attachment_name(std::string_view name);
// Creates the attachments folder; the path "{folder}/{now_ms}-{sanitised name}".
std::string prepare_attachment_path(const std::string& vault_root, std::string_view file_name);

std::string save_image(const std::string& vault_root, std::string_view file_name, std::string_view base64_data);
std::string save_attachment(const std::string& vault_root, std::string_view file_name, std::string_view base64_data);
std::string copy_image_to_vault(const std::string& vault_root, const std::string& source);
std::string copy_attachment_to_vault(const std::string& vault_root, const std::string& source);

}  // namespace velto::vault
