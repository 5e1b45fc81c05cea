#include "engine/row_text.h"

namespace engine {

row_text& row_text::add(std::string_view text) {
  text_.append(text);
  return *this;
}

row_text& row_text::left(std::string_view text, std::size_t width) {
  text_.append(text);
  if (text.size() < width) text_.append(width - text.size(), ' ');
  return *this;
}

row_text& row_text::right(long value, std::size_t width) {
  char digits[24];
  char* first = digits + sizeof digits;
  // The magnitude as unsigned, so that the most negative value has one too.
  unsigned long rest = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--first = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) *--first = '-';
  const std::size_t length = static_cast<std::size_t>(digits + sizeof digits - first);
  if (length < width) text_.append(width - length, ' ');
  text_.append(first, length);
  return *this;
}

}  // namespace engine
