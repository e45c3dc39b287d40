// Permanent deletion of notes (nothing goes to a trash folder).
#pragma once

#include <string>
#include <vector>

namespace velto::vault {

// "File does not exist: {}", "Path is not a file: {}", "Failed to delete {}: {}".
std::string delete_note(const std::string& path);
// Deletes each path in order; missing or undeletable paths are logged and skipped. The
// deleted paths, in input order.
std::vector<std::string> batch_delete_notes(const std::vector<std::string>& paths);

}  // namespace velto::vault
