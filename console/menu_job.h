// F2: the menu's state handed to the dispatch job as one value, and the
// program's end once the job is done.
#pragma once

#include "dispatch/job.h"

namespace console {

// The job from the menu's fields, the chosen file's directory entry, the
// split size, the output type and the program's start time.
dispatch::Job job_from_menu();

// The dispatch job on the menu's state, a 2-second pause to read its last
// line, then uscita.
[[noreturn]] void run_job();

}  // namespace console
