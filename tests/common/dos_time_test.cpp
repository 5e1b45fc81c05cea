/*
 * Checks the conversion between Unix seconds and packed 32-bit DOS stamps, in both directions and
 * at both ends of the range. Expected values come from two helpers, timegm and a bit layout
 * written out here, so the code under test does not judge itself. The conversion follows local
 * time, so the fixture sets the zone to UTC before a test and puts the old one back after it.
 */
#include "common/dos_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace {

using common::dos_time_from_unix;
using common::unix_time_from_dos;

// Seconds since 1970 of a UTC moment (the tests run under TZ=UTC0).
std::int64_t utc(int year, int month, int day, int hour, int minute, int second) {
  // tm counts years from 1900 and months from 0. timegm ignores TZ, so the result also holds in
  // the test that changes the zone.
  std::tm tm{};
  tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
  tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
  return timegm(&tm);
}

constexpr std::uint32_t packed(int year, int month, int day, int hour, int minute, int second) {
  // Year since 1980 from bit 25, month from 21, day from 16, hour from 11, minute from 5, and
  // halved seconds in the low five bits. Second 3 is stored as 1, which stands for 2.
  return static_cast<std::uint32_t>(year - 1980) << 25 | static_cast<std::uint32_t>(month) << 21 |
         static_cast<std::uint32_t>(day) << 16 | static_cast<std::uint32_t>(hour) << 11 |
         static_cast<std::uint32_t>(minute) << 5 | static_cast<std::uint32_t>(second / 2);
}

constexpr std::uint32_t kFirst = packed(1980, 1, 1, 0, 0, 0);
// Seven bits of year reach 1980 + 127 = 2107, and 58 is the last even second.
constexpr std::uint32_t kLast = packed(2107, 12, 31, 23, 59, 58);

class DosTime : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) old_tz_ = tz;
    setenv("TZ", "UTC0", 1);
    // The C library rereads TZ here; changing the variable alone is not enough for localtime_r.
    tzset();
  }
  void TearDown() override {
    if (old_tz_.empty()) unsetenv("TZ"); else setenv("TZ", old_tz_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_tz_;
};

TEST_F(DosTime, PacksTheYears1980To2107AndSaturatesOutsideThem) {
  const struct {
    const char* moment;
    std::int64_t seconds;
    std::uint32_t expected;
  } cases[] = {
      {"1970-01-01 00:00:00", 0, kFirst},
      {"1979-12-31 23:59:59", utc(1979, 12, 31, 23, 59, 59), kFirst},
      {"1980-01-01 00:00:00", utc(1980, 1, 1, 0, 0, 0), kFirst},
      {"1980-01-01 00:00:03", utc(1980, 1, 1, 0, 0, 3), packed(1980, 1, 1, 0, 0, 2)},
      {"1992-01-06 12:34:56", utc(1992, 1, 6, 12, 34, 56), packed(1992, 1, 6, 12, 34, 56)},
      {"2107-06-15 08:09:10", utc(2107, 6, 15, 8, 9, 10), packed(2107, 6, 15, 8, 9, 10)},
      {"2107-12-31 23:59:59", utc(2107, 12, 31, 23, 59, 59), kLast},
      // After 2107 the last moment, not the same day of 2107: that would
      // come before a file of late 2107, and 2108-02-29 has no 2107 day.
      {"2108-01-01 00:00:00", utc(2108, 1, 1, 0, 0, 0), kLast},
      {"2108-02-29 12:00:00", utc(2108, 2, 29, 12, 0, 0), kLast},
      {"2108-06-15 08:09:10", utc(2108, 6, 15, 8, 9, 10), kLast},
      {"beyond any local time", std::numeric_limits<std::int64_t>::max(), kLast},
      {"before any local time", std::numeric_limits<std::int64_t>::min(), kFirst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    EXPECT_EQ(dos_time_from_unix(c.seconds), c.expected);
  }
}

TEST_F(DosTime, ReadsBackTheMomentItStandsFor) {
  // The moments have even seconds, as an odd one would come back a second earlier.
  for (const std::int64_t t : {utc(1980, 1, 1, 0, 0, 0), utc(2000, 2, 29, 13, 14, 16), utc(2107, 12, 31, 23, 59, 58)}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(unix_time_from_dos(dos_time_from_unix(t)), t);
  }
  const common::DosFields f = common::dos_fields(kLast);
  EXPECT_EQ((std::array{f.year, f.month, f.day, f.hour, f.minute, f.second}),
            (std::array{2107, 12, 31, 23, 59, 58}));
}

TEST_F(DosTime, FollowsTheZone) {
  // Overrides the fixture's UTC; TearDown restores the original zone.
  setenv("TZ", "EST5EDT", 1);
  tzset();
  // Noon UTC in July is 08:00 daylight time in New York, and back again.
  const std::int64_t t = utc(2005, 7, 1, 12, 0, 0);
  EXPECT_EQ(dos_time_from_unix(t), packed(2005, 7, 1, 8, 0, 0));
  EXPECT_EQ(unix_time_from_dos(packed(2005, 7, 1, 8, 0, 0)), t);
}

TEST(DosWords, DateAboveTimeBelow) {
  constexpr std::uint32_t stamp = packed(2005, 3, 7, 14, 30, 12);
  // The year field is 2005 - 1980 = 25; in the time word below, second 12 is stored as 6.
  EXPECT_EQ(common::dos_date(stamp), (25 << 9) | (3 << 5) | 7);
  EXPECT_EQ(common::dos_time(stamp), (14 << 11) | (30 << 5) | 6);
  EXPECT_EQ(common::dos_join(common::dos_date(stamp), common::dos_time(stamp)), stamp);
}

}  // namespace
