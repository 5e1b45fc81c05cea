/*
 * Converts between Unix seconds and the packed DOS time through the C library's local-time calls,
 * clamping moments outside the packable years to kFirst or kLast.
 */
#include "common/dos_time.h"

#include <ctime>

namespace common {
namespace {

constexpr std::uint32_t pack(const DosFields& f) {
  // Halving drops an odd second: 59 is stored as 29 and unpacks as 58.
  return static_cast<std::uint32_t>(f.year - kDosFirstYear) << 25 | static_cast<std::uint32_t>(f.month) << 21 |
         static_cast<std::uint32_t>(f.day) << 16 | static_cast<std::uint32_t>(f.hour) << 11 |
         static_cast<std::uint32_t>(f.minute) << 5 | static_cast<std::uint32_t>(f.second / 2);
}

constexpr std::uint32_t kFirst = pack({kDosFirstYear, 1, 1, 0, 0, 0});
constexpr std::uint32_t kLast = pack({kDosLastYear, 12, 31, 23, 59, 58});

}  // namespace

std::uint32_t dos_time_from_unix(std::int64_t seconds) {
  const auto moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  // Only a moment whose year does not fit an int has no local time.
  if (!localtime_r(&moment, &local)) return seconds < 0 ? kFirst : kLast;
  const int year = local.tm_year + 1900;
  if (year < kDosFirstYear) return kFirst;
  if (year > kDosLastYear) return kLast;
  return pack({year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

std::int64_t unix_time_from_dos(std::uint32_t packed) {
  const DosFields f = dos_fields(packed);
  std::tm local{};
  local.tm_year = f.year - 1900;
  local.tm_mon = f.month - 1;
  local.tm_mday = f.day;
  local.tm_hour = f.hour;
  local.tm_min = f.minute;
  local.tm_sec = f.second;
  // A negative flag makes mktime work out daylight saving for that date; the zero left by the
  // initialiser would declare standard time.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace common
