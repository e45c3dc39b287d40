// The error of every mission-cycle operation: a kind the callers can branch on and the
// text the user sees (the custom message, or the system's text for a file error).
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace velto::mission_cycle {

struct CycleError : std::runtime_error {
  enum class Kind { NotFound, InvalidInput, InvalidData, PermissionDenied, Io };
  CycleError(Kind k, const std::string& message) : std::runtime_error(message), kind(k) {}
  Kind kind;
};

// A file error as a CycleError: not-found for a missing path, the system's text.
[[noreturn]] void fail_io(const std::error_code& ec);

}  // namespace velto::mission_cycle
