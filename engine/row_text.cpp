/*
 * Formats numbers and text into columns, producing digits from the last to the first. Widths are
 * minimums: a longer value is written whole and pushes the row along. The put functions add no NUL
 * and return the position behind their last character, so calls can be chained.
 */
#include "engine/row_text.h"

#include <cstring>

namespace engine {

char* put_right(char* out, long value, std::size_t width) {
  // Enough for a 64-bit long: 19 digits and a sign.
  char digits[20];
  char* first = digits + sizeof digits;
  // The magnitude as unsigned, so that the most negative value has one too.
  unsigned long rest = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--first = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) *--first = '-';
  const std::size_t length = static_cast<std::size_t>(digits + sizeof digits - first);
  if (length < width) {
    std::memset(out, ' ', width - length);
    out += width - length;
  }
  std::memcpy(out, first, length);
  return out + length;
}

// Value 0x1F with 4 digits collects F, 1, then writes 00 and 1F.
char* put_hex(char* out, unsigned long value, std::size_t digits) {
  char reversed[16];
  std::size_t length = 0;
  do {
    reversed[length++] = "0123456789ABCDEF"[value % 16];
    value /= 16;
  } while (value != 0);
  for (; digits > length; --digits) *out++ = '0';
  while (length > 0) *out++ = reversed[--length];
  return out;
}

row_text& row_text::left(std::string_view text, std::size_t width) {
  text_.append(text);
  if (text.size() < width) text_.append(width - text.size(), ' ');
  return *this;
}

row_text& row_text::right(long value, std::size_t width) {
  // Width 0 keeps padding out of this array, whatever width is asked for.
  char number[right_room(0)];
  const std::size_t length = static_cast<std::size_t>(put_right(number, value, 0) - number);
  if (length < width) text_.append(width - length, ' ');
  text_.append(number, length);
  return *this;
}

}  // namespace engine
