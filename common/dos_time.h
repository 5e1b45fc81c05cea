// The DOS packed file time: one unsigned 32-bit value, the date in the upper
// 16 bits ((year - 1980) << 9 | month << 5 | day) and the time in the lower
// 16 (hour << 11 | minute << 5 | second / 2), in local time.
#pragma once

#include <cstdint>

namespace common {

constexpr int kDosFirstYear = 1980;
constexpr int kDosLastYear = 2107;

// Seconds since 1970 as local time (TZ honoured), packed. The packing holds
// 1980-01-01 00:00:00 to 2107-12-31 23:59:58: an earlier moment becomes the
// first of these, a later one the last, so that times keep their order.
std::uint32_t dos_time_from_unix(std::int64_t seconds);

// The local moment a packed time stands for, as seconds since 1970;
// daylight saving as the zone has it on that date.
std::int64_t unix_time_from_dos(std::uint32_t packed);

// A directory entry's date and time words as one packed time, and back.
constexpr std::uint32_t dos_join(std::uint16_t date, std::uint16_t time) {
  return static_cast<std::uint32_t>(date) << 16 | time;
}
constexpr std::uint16_t dos_date(std::uint32_t packed) { return static_cast<std::uint16_t>(packed >> 16); }
constexpr std::uint16_t dos_time(std::uint32_t packed) { return static_cast<std::uint16_t>(packed); }

struct DosFields {
  int year, month, day, hour, minute, second;
};

// The fields as they are stored: seconds even, month and day unchecked.
constexpr DosFields dos_fields(std::uint32_t packed) {
  return DosFields{kDosFirstYear + static_cast<int>(packed >> 25), static_cast<int>((packed >> 21) & 0x0F),
                   static_cast<int>((packed >> 16) & 0x1F),        static_cast<int>((packed >> 11) & 0x1F),
                   static_cast<int>((packed >> 5) & 0x3F),         static_cast<int>(packed & 0x1F) * 2};
}

}  // namespace common
