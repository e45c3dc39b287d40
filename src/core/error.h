// The error a command handler raises: its message reaches the front-end unchanged.
#pragma once

#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace velto {

struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws a CommandError with a formatted message.
template <class... A>
[[noreturn]] void fail(fmt::format_string<A...> f, A&&... a) {
  throw CommandError(fmt::format(f, std::forward<A>(a)...));
}

}  // namespace velto
