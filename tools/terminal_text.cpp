#include "tools/terminal_text.h"

#include "common/cp437_glyphs.h"
#include "common/utf8.h"

namespace tools {

void write_utf8(std::string_view bytes, std::FILE* out) {
  // Runs of plain characters (all of a status row) go out as they are.
  for (std::size_t from = 0; from < bytes.size();) {
    std::size_t end = from;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x7F) ++end;
    fwrite_unlocked(bytes.data() + from, 1, end - from, out);
    if (end == bytes.size()) return;
    char text[common::utf8::kMaxBytes];
    const std::size_t length =
        common::utf8::encode(common::cp437::glyph(static_cast<unsigned char>(bytes[end])), text);
    fwrite_unlocked(text, 1, length, out);
    from = end + 1;
  }
}

}  // namespace tools
