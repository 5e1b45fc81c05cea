// How the dispatch job and the part count hand names and options to the
// engine.
#pragma once

#include <string>
#include <string_view>

namespace dispatch {

// The name the engine is handed for the file a DOS path names: its DOS
// file name (LONGNA~1.TXT), so that the engine derives every name it
// writes (part files, header) from it; "./" in front of one the engine
// would read as an option ("-Y", "-TB"). Empty when the path ends in no
// file name.
std::string engine_name(std::string_view dos_path);

// Puts text into argument row `row`, cut to what a row holds.
void set_arg(int row, std::string_view text);

}  // namespace dispatch
