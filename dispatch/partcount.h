// The menu's part count: the engine run as a dry run on the chosen file.
#pragma once

#include <cstdint>
#include <string>

namespace dispatch {

// The parts pathSPLIT gives at split size bytesSPLIT: 0 when the run gave
// no count (no such file, a name the engine would not encode, no work
// directory), -1 when more than 255 parts would be needed. The engine
// writes part 1 into the work directory, without progress bar or
// questions; it is deleted at once, and nothing else is written.
int PartiCHECK(const char* pathSPLIT, std::uint16_t bytesSPLIT);

// The dry run itself on a file of the current directory, as the engine
// takes its name: part 1 written, the count returned.
int count_parts(const std::string& engine_file, std::uint16_t split_size);

}  // namespace dispatch
