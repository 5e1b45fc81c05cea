// The names the dispatch job derives from the chosen file: its base name,
// the rotated name that names the info file, and the base name the encoder
// gives the part files of either.
#pragma once

#include <string>
#include <string_view>

namespace dispatch {

// The 8.3 name's part before the extension, at most 8 characters.
std::string base_name(std::string_view file_name);

// The first character moved to the end: PROGRAM gives ROGRAMP, A gives A.
std::string rotated_name(std::string_view base);

// The base name of the part files the encoder makes of `path`.
std::string encoder_base(std::string_view path);

// The info file's base name when the rotated name would give its part
// files the names of the file's own: `parts_base`, the part files' base
// name of the file to send, with "_" after it (in its eighth place when it
// is full, "-" when that place holds "_" already), a name the encoder keeps
// as it is.
std::string fallback_info_base(std::string_view parts_base);

}  // namespace dispatch
