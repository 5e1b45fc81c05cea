// Code page 437, the character set of everything the program shows, writes
// and compares, and its Unicode counterparts for the host's terminal and
// file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/cp437_glyphs.h"

namespace platform::cp437 {

// The characters the program draws with.
constexpr char kFullBlock = '\xDB';          // █
constexpr char kDarkShade = '\xB2';          // ▓
constexpr char kDoubleTopLeft = '\xC9';      // ╔
constexpr char kDoubleTopRight = '\xBB';     // ╗
constexpr char kDoubleBottomLeft = '\xC8';   // ╚
constexpr char kDoubleBottomRight = '\xBC';  // ╝
constexpr char kDoubleHorizontal = '\xCD';   // ═
constexpr char kDoubleVertical = '\xBA';     // ║
constexpr char kSingleVertical = '\xB3';     // │

// The glyph the PC screen shows for a byte, control codes included, and the
// byte of a glyph (used for typed characters).
using common::cp437::from_unicode;
using common::cp437::glyph;

// A code page 437 name as host (UTF-8) bytes: below 0x80 unchanged.
std::string to_utf8(std::string_view name);

// A host name in code page 437; nullopt when it is not valid UTF-8 or holds
// a character the code page lacks.
std::optional<std::string> from_utf8(std::string_view name);

// Case of the DOS name rules: only a-z change.
char upper(char c);
std::string upper(std::string_view text);
bool equal_nocase(std::string_view a, std::string_view b);

}  // namespace platform::cp437
