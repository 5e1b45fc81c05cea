// The orderly way out of the program.
#pragma once

namespace console {

// Removes the dispatch job's work files (dispatch/workfiles.h), puts back
// the operator's screen and ends the program with exit code 1.
[[noreturn]] void uscita();

}  // namespace console
