#include "dispatch/file_date.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/file_moves.h"
#include "engine/input.h"
#include "platform/dos.h"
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

// The directory entry the job takes the T value from and the engine's
// timestamp in the part headers agree, also for a file dated after 2107:
// both give the last moment the packing holds.
TEST_F(DispatchTest, DirectoryEntryAndPartHeadersAgreeAfter2107) {
  for (const std::time_t mtime : {std::time_t{694701296}, std::time_t{4371494400}}) {  // 1992, 2108-07-12
    SCOPED_TRACE(mtime);
    make_file("DATED.BIN", 10, mtime);
    platform::ffblk entry;
    ASSERT_EQ(platform::findfirst("DATED.BIN", &entry, 0), 0);
    engine::unique_file file(std::fopen("DATED.BIN", "rb"));
    ASSERT_TRUE(file);
    const std::uint32_t stamp = engine::get_filetime(file.get());
    EXPECT_EQ(stamp, (std::uint32_t{entry.ff_fdate} << 16) | entry.ff_ftime);
    if (mtime > 694701296) {
      EXPECT_EQ(entry.ff_fdate, dos_date(2107, 12, 31));
      EXPECT_EQ(entry.ff_ftime, dos_time(23, 59, 58));
    }
  }
}

}  // namespace
}  // namespace dispatch
