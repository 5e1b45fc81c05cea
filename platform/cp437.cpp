/*
 * Converts names between code page 437 and UTF-8 one character at a time and compares them without
 * regard to ASCII case. Conversion to UTF-8 gives a result for any byte, while the way back stops
 * at the first character that has no byte.
 */
#include "platform/cp437.h"

#include "common/utf8.h"

namespace platform::cp437 {

std::string to_utf8(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    // Where char is signed, 0x82 would be negative without the cast and would pass the test below
    // 0x80.
    const auto c = static_cast<unsigned char>(ch);
    common::utf8::append(out, c < 0x80 ? c : glyph(c));
  }
  return out;
}

std::optional<std::string> from_utf8(std::string_view name) {
  std::string out;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const auto c = common::utf8::next(name, pos);
    if (!c) return std::nullopt;
    if (*c < 0x80) {
      out += static_cast<char>(*c);
      continue;
    }
    const auto byte = from_unicode(*c);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace platform::cp437
