#include "engine/line_check.h"

#include <algorithm>
#include <cstring>

#include "engine/code.h"
#include "engine/format.h"

namespace engine {
namespace {

constexpr int kFullLength = kLineChars + 1;  // and "\n"

bool is_trailing(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trimmed, the line ends at its "\n". A NUL among its characters is one
// more character outside the code, which the checks refuse.
bool full_length(const char* line) { return line[kLineChars] == '\n' && line[kFullLength] == '\0'; }

bool second_checksum_holds(const char* line) {
  std::uint16_t stored;
  crc2(stored, line);
  return (line_crc_reverse(line, kLastCovered) & kSecondSumMask) == stored;
}

int number_of(const char* line) {
  int number;
  data_line_ok(line, number);
  return number;
}

}  // namespace

void trim_received_line(char* line) {
  // Most lines are whole as read: nothing to cut, nothing behind them.
  if (full_length(line) && !is_trailing(line[kLineChars - 1])) return;
  std::size_t length = std::strlen(line);
  while (length > 0 && is_trailing(line[length - 1])) --length;
  line[length++] = '\n';
  // NUL up to where a whole line's "\n" ends it, so that no earlier line
  // shows through a short one.
  const std::size_t end = std::max<std::size_t>(length, kFullLength);
  std::memset(line + length, 0, end + 1 - length);
}

bool data_line_holds(const char* line, int& number) {
  return full_length(line) && data_line_ok(line, number) && second_checksum_holds(line);
}

bool frame_line_holds(const char* line) {
  return full_length(line) && check_char_holds(line) && second_checksum_holds(line);
}

bool take_frame_line(char* line, int flag, const line_fits& fits) {
  if (frame_line_holds(line)) return fits(line);
  return rebuild_line(line, flag, fits) == repair_result::one;
}

line_fits numbered_up_to(int last_line) {
  return [last_line](const char* candidate) { return number_of(candidate) <= last_line; };
}

line_fits numbered(int number) {
  return [number](const char* candidate) { return number_of(candidate) == number; };
}

}  // namespace engine
