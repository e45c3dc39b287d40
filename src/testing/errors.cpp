/*
 * Runs a callable and turns a CommandError it throws into its text.
 */
#include "testing/errors.h"

#include "core/error.h"

namespace velto::testing {

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "";
}

}  // namespace velto::testing
