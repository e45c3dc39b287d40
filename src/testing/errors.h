// The error text a call fails with, for tests of user-facing messages.
#pragma once

#include <functional>
#include <string>

namespace velto::testing {

// The text of the CommandError `f` throws; empty when it succeeds.
std::string error_of(const std::function<void()>& f);

}  // namespace velto::testing
