#include "dispatch/file_date.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/dos_time.h"

namespace dispatch {
namespace {

constexpr const char* kZoneWhenUnset = "EST5EDT";

// Puts the T values' zone in force for its lifetime: TZ as set, or EST5EDT
// when it is not, so the host's own zone never leaks into the info file.
class TZone {
 public:
  TZone() : was_unset_(std::getenv("TZ") == nullptr) {
    if (was_unset_) setenv("TZ", kZoneWhenUnset, 1);
    tzset();
  }
  ~TZone() {
    if (was_unset_) unsetenv("TZ");
    tzset();
  }
  TZone(const TZone&) = delete;
  TZone& operator=(const TZone&) = delete;

 private:
  bool was_unset_;
};

// ctime's layout with the day in two digits and a leading zero.
std::string ctime_layout(const std::tm& tm) {
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun",
      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d",
                kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12], tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  return text;
}

}  // namespace

std::int64_t t_value(std::uint16_t dos_date, std::uint16_t dos_time) {
  // The conversion decides on daylight saving by itself, so a summer date
  // reads back as the same wall-clock time.
  TZone zone;
  return common::unix_time_from_dos(common::dos_join(dos_date, dos_time));
}

std::string date_text(std::int64_t t) {
  TZone zone;
  const std::time_t moment = t;
  std::tm local{};
  localtime_r(&moment, &local);
  return ctime_layout(local);
}

}  // namespace dispatch
