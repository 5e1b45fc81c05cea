// The orderly way out of the program.
#pragma once

namespace console {

// Name of the dispatch job's work directory and of its staging file.
extern const char kWorkDir[];
extern const char kStagingFile[];

// Empties and removes the work directory, deletes the staging file, puts
// back the operator's screen and ends the program with exit code 1.
[[noreturn]] void uscita();

}  // namespace console
