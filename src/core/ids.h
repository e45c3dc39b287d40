// Random identifiers.
#pragma once

#include <string>

namespace velto::ids {

// A lower-case hyphenated version-4 UUID.
std::string uuid_v4();

}  // namespace velto::ids
