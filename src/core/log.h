// Leveled logging facade with module targets. No sink is installed by default, so
// records are dropped; tests and developer tools may install one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace velto::log {

enum class Level { Warn, Info, Debug };

using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;

// Installs (or, with an empty function, removes) the process-wide sink.
void set_sink(Sink sink);
bool has_sink();
void write(Level level, std::string_view target, std::string_view message);

template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (has_sink()) write(Level::Warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (has_sink()) write(Level::Info, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (has_sink()) write(Level::Debug, target, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace velto::log
