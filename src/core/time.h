// RFC 3339 timestamps from the UTC clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velto::time {

// Now, as "2026-12-15T19:18:02.123456789Z"-style RFC 3339 UTC text (nanoseconds shown
// only when non-zero, trailing zeros cut).
std::string now_rfc3339();
// The given instant in the same form.
std::string to_rfc3339(std::chrono::system_clock::time_point tp);
// Seconds precision: "2026-12-15T19:18:02Z".
std::string to_rfc3339_seconds(std::int64_t unix_seconds);
// Parses RFC 3339 text (any offset) to Unix seconds; nothing when malformed.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);
// The same with the fraction kept: nanoseconds since the Unix epoch (digits past the
// ninth are dropped); nothing when malformed.
std::optional<std::int64_t> parse_rfc3339_ns(std::string_view text);
// RFC 3339 text split into its parts as written, each checked: the date
// ("2026-06-03"), the time of day with any fraction ("10:00:00.5") and the offset ("Z",
// "z" or "+02:00"); nothing when malformed. The views point into `text`.
struct Rfc3339Parts {
  std::string_view date, time_of_day, offset;
};
std::optional<Rfc3339Parts> split_rfc3339(std::string_view text);
// Nanoseconds since the Unix epoch as UTC text with the offset spelled "+00:00" (or as
// `offset` says, "Z" for instance) and a fraction of 3, 6 or 9 digits only when it is not
// zero: "2025-03-04T09:15:02.120+00:00".
std::string format_instant(std::int64_t unix_ns, std::string_view offset = "+00:00");
// Now, in that form.
std::string now_plus_offset();
// Current Unix time in seconds and in milliseconds.
std::int64_t unix_now();
std::int64_t unix_now_ms();

}  // namespace velto::time
