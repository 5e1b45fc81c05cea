// Code page 437, the character set of everything the programs show, write
// and compare: the glyph of each byte as the PC screen showed it.
#pragma once

#include <optional>

namespace common::cp437 {

// The glyph of a byte, control codes (0x00-0x1F) and 0x7F included.
char32_t glyph(unsigned char c);

// The byte 0x20-0xFF whose glyph is c, or nullopt. The glyphs of the
// control codes are not taken back: they name no typed character.
std::optional<unsigned char> from_unicode(char32_t c);

}  // namespace common::cp437
