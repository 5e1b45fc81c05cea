#include "tools/terminal_text.h"

#include "common/cp437.h"
#include "common/utf8.h"

namespace tools {

std::string cp437_to_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x7F)
      text += byte;
    else
      common::utf8::append(text, common::cp437::glyph(c));
  }
  return text;
}

}  // namespace tools
