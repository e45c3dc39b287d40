// The one rule for a file or folder name typed by the user.
#pragma once

#include <string_view>

namespace velto::vault {

// Checks the trimmed name: not empty, "." or "..", no final ".", no control characters or
// any of " * / : < > ? \ |, not a reserved device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, before the first "."). Throws CommandError(message) when it fails.
void validate_portable_name_segment(std::string_view name, std::string_view message);

}  // namespace velto::vault
