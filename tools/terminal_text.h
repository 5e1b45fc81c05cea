// The engine's code page 437 bytes as UTF-8 for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// Bytes below 0x7F (control characters included) stay as they are.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace tools
