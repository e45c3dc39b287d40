// The one rule for a file or folder name typed by the user.
#pragma once

#include <string_view>

namespace velto::vault {

// Checks the trimmed name: not empty, "." or "..", no final ".", no control characters or
// any of " * / : < > ? \ |, not a reserved device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, before the first "."). Throws CommandError(message) when it fails.
void validate_portable_name_segment(std::string_view name, std::string_view message);

// A Markdown note's file name: ".md" (lower case) with at least one character before it.
inline bool has_note_extension(std::string_view name) {
  return name.size() > 3 && name.substr(name.size() - 3) == ".md";
}

}  // namespace velto::vault
