#include "dispatch/file_date.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/dispatch/support.h"

namespace dispatch {
namespace {

constexpr std::uint16_t dos_date(int y, int m, int d) {
  return static_cast<std::uint16_t>(((y - 1980) << 9) | (m << 5) | d);
}
constexpr std::uint16_t dos_time(int h, int m, int s) {
  return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2));
}

TEST(TValue, FollowsTZAndFallsBackToEST5EDT) {
  const auto date = dos_date(1992, 1, 6), time = dos_time(12, 34, 56);
  {
    ScopedTZ tz("UTC0");
    EXPECT_EQ(t_value(date, time), 694701296);
    EXPECT_EQ(date_text(694701296), "Mon Jan 06 12:34:56 1992");
  }
  {
    ScopedTZ tz(nullptr);
    EXPECT_EQ(t_value(date, time), 694719296);
    EXPECT_EQ(date_text(694719296), "Mon Jan 06 12:34:56 1992");
    EXPECT_EQ(std::getenv("TZ"), nullptr) << "the fallback zone must not stay set";
  }
}

TEST(TValue, SummerTimeReadsBackAsTheSameClock) {
  ScopedTZ tz(nullptr);
  const auto t = t_value(dos_date(2003, 7, 14), dos_time(9, 5, 0));
  EXPECT_EQ(t, 1058187900);  // 13:05 UTC: EDT is four hours west
  EXPECT_EQ(date_text(t), "Mon Jul 14 09:05:00 2003");
}

}  // namespace
}  // namespace dispatch
