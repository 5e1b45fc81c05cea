// How the dispatch job and the part count hand names and encodes to the
// engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace dispatch {

// The name the engine is handed for the file a DOS path names: its DOS
// file name (LONGNA~1.TXT), so that the engine derives every name it
// writes (part files, header) from it; "./" in front of one that starts
// like an option ("-Y", "-TB"), as the name the link to it is made under.
// Empty when the path ends in no file name.
std::string engine_name(std::string_view dos_path);

// The encode of a file of the current directory, as the engine takes its
// name, into part files of at most split_size bytes, without questions.
engine::EncodeRequest encode_request(const std::string& engine_file, std::uint16_t split_size);

}  // namespace dispatch
