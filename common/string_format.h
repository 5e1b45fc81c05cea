// printf's formatting into a string.
#pragma once

#include <cstdarg>
#include <string>

namespace common {

std::string vformat(const char* format, va_list args);
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace common
