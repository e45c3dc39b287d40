/*
 * Turns instants into RFC 3339 text and back. Formatting splits a nanosecond count into whole
 * seconds and a remainder that is not negative, then lets gmtime_r break the seconds down. Parsing
 * reads the fields, checks them and counts days by arithmetic, so the time zone of the process
 * plays no part. The nanosecond parser and the splitter both rely on the seconds parser for the
 * field ranges, so a change in what it accepts reaches them too.
 */
#include "core/time.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include <fmt/format.h>

namespace velto::time {
namespace {

// Expects `nanos` from 0 to 999999999. The fraction is padded to nine digits before its trailing
// zeros go, so 120000000 becomes ".12" and 5 becomes ".000000005".
std::string format(std::int64_t secs, std::int64_t nanos) {
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (nanos > 0) {
    std::string frac = fmt::format("{:09}", nanos);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  return out + "Z";
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is taken to begin in March, which puts the leap day at its very end. 1970-01-01
  // therefore counts as month 10 of 1969.
  y -= m <= 2;
  // Division rounds toward zero, so negative years are shifted first to round down: year -1 gives
  // era -1 and year 399 of that era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0. The -3 is converted to unsigned and wraps, but the sum wraps back to
  // the right small number. January 1st gives (153 * 10 + 2) / 5 + 0 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and `doe` is 135080, so
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::string to_rfc3339(std::chrono::system_clock::time_point tp) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  std::int64_t secs = ns / 1000000000;
  std::int64_t rem = ns % 1000000000;
  // Before 1970 the remainder comes out negative. One nanosecond before the epoch becomes second
  // -1 with 999999999 nanoseconds.
  if (rem < 0) {
    rem += 1000000000;
    --secs;
  }
  return format(secs, rem);
}

std::string now_rfc3339() { return to_rfc3339(std::chrono::system_clock::now()); }
std::string to_rfc3339_seconds(std::int64_t s) { return format(s, 0); }

std::optional<std::int64_t> parse_rfc3339(std::string_view t) {
  int y, mo, d, h, mi, s;
  if (t.size() < 20) return std::nullopt;
  std::string str(t);
  // The separator is matched but not stored, so a full match counts six fields, not seven.
  if (std::sscanf(str.c_str(), "%4d-%2d-%2d%*1[Tt ]%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6)
    return std::nullopt;
  std::size_t i = 19;
  if (i < str.size() && str[i] == '.') {
    ++i;
    while (i < str.size() && std::isdigit(static_cast<unsigned char>(str[i]))) ++i;
  }
  if (i >= str.size()) return std::nullopt;
  std::int64_t offset = 0;
  if (str[i] == 'Z' || str[i] == 'z') {
    ++i;
  } else if (str[i] == '+' || str[i] == '-') {
    int oh, om;
    if (std::sscanf(str.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return std::nullopt;
    // An offset ahead of UTC is positive here and subtracted at the end: 10:00 at "+02:00" is
    // 08:00 UTC.
    offset = (oh * 3600 + om * 60) * (str[i] == '+' ? 1 : -1);
    i += 6;
  } else {
    return std::nullopt;
  }
  // Second 60 is let through for leap seconds and lands on the first second of the next minute.
  if (i != str.size() || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
    return std::nullopt;
  return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
}

std::optional<std::int64_t> parse_rfc3339_ns(std::string_view t) {
  auto secs = parse_rfc3339(t);
  if (!secs) return std::nullopt;
  std::int64_t frac = 0;
  if (t.size() > 19 && t[19] == '.') {
    int digits = 0;
    for (std::size_t i = 20; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
      if (digits < 9) {
        frac = frac * 10 + (t[i] - '0');
        ++digits;
      }
    // Scales a short fraction up to nanoseconds: ".5" is 5 after one digit, then grows by eight
    // zeros to 500000000.
    for (; digits < 9; ++digits) frac *= 10;
  }
  return *secs * 1000000000 + frac;
}

std::optional<Rfc3339Parts> split_rfc3339(std::string_view t) {
  // Fixed places of "YYYY-MM-DDTHH:MM:SS": digits everywhere but the separators.
  static constexpr std::string_view kShape = "dddd-dd-dd?dd:dd:dd";
  // The one extra character guarantees that `t[end]` below exists when there is no fraction.
  if (t.size() < kShape.size() + 1) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const char c = t[i];
    const bool ok = kShape[i] == 'd'   ? std::isdigit(static_cast<unsigned char>(c)) != 0
                    : kShape[i] == '?' ? (c == 'T' || c == 't' || c == ' ')
                                       : c == kShape[i];
    if (!ok) return std::nullopt;
  }
  std::size_t end = kShape.size();
  if (t[end] == '.') {
    const std::size_t digits = ++end;
    while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) ++end;
    if (end == digits) return std::nullopt;
  }
  // What is left must be an offset and nothing else, so trailing text fails both forms.
  const std::string_view offset = t.substr(end);
  const bool utc = offset == "Z" || offset == "z";
  const bool numeric = offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') &&
                       std::isdigit(static_cast<unsigned char>(offset[1])) &&
                       std::isdigit(static_cast<unsigned char>(offset[2])) && offset[3] == ':' &&
                       std::isdigit(static_cast<unsigned char>(offset[4])) &&
                       std::isdigit(static_cast<unsigned char>(offset[5]));
  // The field ranges (month, day, hour, ...) are the parser's.
  if (!(utc || numeric) || !parse_rfc3339(t)) return std::nullopt;
  // Index 11 steps over the separator. With a fraction of ".5" `end` is 21, so the time of day is
  // the 10 characters "10:00:00.5".
  return Rfc3339Parts{t.substr(0, 10), t.substr(11, end - 11), offset};
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t unix_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The offset is only appended and the clock fields stay in UTC, so pass a spelling that means UTC.
std::string format_instant(std::int64_t ns, std::string_view offset) {
  std::int64_t secs = ns / 1000000000, sub = ns % 1000000000;
  if (sub < 0) {
    sub += 1000000000;
    --secs;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (sub != 0) {
    // The coarsest unit is tried first, since whole milliseconds are also whole microseconds:
    // 120000000 gives ".120" and 120500000 gives ".120500".
    if (sub % 1000000 == 0)
      out += fmt::format(".{:03}", sub / 1000000);
    else if (sub % 1000 == 0)
      out += fmt::format(".{:06}", sub / 1000);
    else
      out += fmt::format(".{:09}", sub);
  }
  return out.append(offset);
}

std::string now_plus_offset() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  return format_instant(ns.count());
}

}  // namespace velto::time
