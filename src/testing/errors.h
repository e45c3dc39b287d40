// The error text a call fails with, for tests of user-facing messages.
#pragma once

#include <functional>
#include <string>

#include "core/error.h"

namespace velto::testing {

// The text of the `E` (by default the CommandError) that `f` throws; empty when it
// succeeds. Any other exception goes on to fail the test.
template <class E = CommandError>
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "";
}

}  // namespace velto::testing
