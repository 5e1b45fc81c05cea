// The menu's part count: the engine run as a dry run on the chosen file.
#pragma once

#include <cstdint>

namespace dispatch {

extern int sss;  // the engine's result of the last run

// The parts pathSPLIT gives at split size bytesSPLIT: 0 when the run gave
// no count, -1 when more than 255 parts would be needed. The engine writes
// part 1 into the current directory, without progress bar or questions.
int PartiCHECK(const char* pathSPLIT, std::uint16_t bytesSPLIT);

}  // namespace dispatch
