// Writes the engine cannot go on without: a failed one ends the program
// (exit code 1) with the one message for it.
#pragma once

#include <cstdio>

namespace engine {

// Writes the low 8 bits of c; a failed write ends the program.
int my_putc(int c, std::FILE* stream);

// Ends the program with my_putc's message.
[[noreturn]] void write_failed();

}  // namespace engine
