// The file's date as the info file and the info message carry it: the T
// value (seconds since 1970 of the directory entry's local date and time)
// and its date text, which the log's start time uses as well. All follow
// TZ, and EST5EDT when TZ is not set.
#pragma once

#include <cstdint>
#include <string>

namespace dispatch {

// DOS date and time words of a directory entry to seconds since 1970.
std::int64_t t_value(std::uint16_t dos_date, std::uint16_t dos_time);

// Seconds since 1970 as local time in ctime's 24 characters: "Mon Jan 06 12:34:56 1992".
std::string date_text(std::int64_t t);

}  // namespace dispatch
