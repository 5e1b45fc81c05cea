/*
 * Formats into a stack buffer first, and a second time into an exactly sized string only when the
 * text did not fit.
 */
#include "common/string_format.h"

#include <cstdio>

namespace common {

std::string vformat(const char* format, va_list args) {
  // Most texts fit here, and are then formatted once.
  char small[256];
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return {};
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    return std::string(small, static_cast<std::size_t>(n));
  }
  std::string text(static_cast<std::size_t>(n), '\0');
  // The extra byte is the terminating null, which lands on the string's own.
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  return text;
}

}  // namespace common
