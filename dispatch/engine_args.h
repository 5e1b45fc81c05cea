// How the dispatch job and the part count hand names and options to the
// engine, which works on host file names.
#pragma once

#include <string>
#include <string_view>

namespace dispatch {

// The host name a DOS path stands for, relative to the current directory
// when it lies below it; empty when it has none or when an argument row
// cannot hold it whole (the engine would then work on another file).
std::string engine_name(std::string_view dos_path);

// Puts text into argument row `row` (text that fits, see engine_name).
void set_arg(int row, std::string_view text);

}  // namespace dispatch
