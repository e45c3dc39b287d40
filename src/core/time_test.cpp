/*
 * Runs the splitter over a table of accepted and refused texts. The parts it returns are joined
 * with "|" and compared with the expected string, or with nothing where the text must be refused.
 */
#include "core/time.h"

#include <gtest/gtest.h>

namespace velto::time {
namespace {

TEST(Rfc3339, SplitKeepsThePartsAsWrittenAndRefusesMalformedText) {
  struct Case {
    std::string_view text;
    std::optional<std::string> parts;  // "date|time|offset"
  } cases[] = {
      {"2026-06-03T10:00:00Z", "2026-06-03|10:00:00|Z"},
      {"2026-06-03t10:00:00.5z", "2026-06-03|10:00:00.5|z"},
      {"2026-06-03 23:59:60.123456789+02:30", "2026-06-03|23:59:60.123456789|+02:30"},
      {"2026-06-03T10:00:00-05:00", "2026-06-03|10:00:00|-05:00"},
      {"2026-06-03T10:00:00", std::nullopt},        // no offset
      {"2026-06-03T10:00:00.Z", std::nullopt},      // a dot without digits
      {"2026-6-03T10:00:00Z", std::nullopt},        // short month
      {"+026-06-03T10:00:00Z", std::nullopt},       // a sign in the year
      {"2026-13-03T10:00:00Z", std::nullopt},       // no 13th month
      {"2026-06-03T24:00:00Z", std::nullopt},       // no hour 24
      {"2026-06-03T10:00:00+0200", std::nullopt},   // offset without colon
      {"2026-06-03T10:00:00Z trailing", std::nullopt},
      {"2026-06-03X10:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  // `got` stays empty when the split fails, so one comparison covers both outcomes. The joined
  // form also shows that letter case, the fraction and the offset come back as they were written.
  for (const auto& c : cases) {
    auto p = split_rfc3339(c.text);
    std::optional<std::string> got;
    if (p) got = std::string(p->date) + "|" + std::string(p->time_of_day) + "|" + std::string(p->offset);
    EXPECT_EQ(got, c.parts) << c.text;
  }
}

}  // namespace
}  // namespace velto::time
