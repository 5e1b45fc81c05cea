// The engine's code page 437 bytes as UTF-8 for a terminal.
#pragma once

#include <cstdio>
#include <string_view>

namespace tools {

// Writes the bytes to out as UTF-8, without the stream's lock (out is the
// caller's thread's alone); bytes below 0x7F (control characters included)
// stay as they are.
void write_utf8(std::string_view bytes, std::FILE* out);

}  // namespace tools
