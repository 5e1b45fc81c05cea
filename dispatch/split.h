// The dispatch job F2 starts: encodes the chosen file, assembles the mailbox
// messages and hands them to the import file of the output type. The console
// then ends the program.
#pragma once

#include "dispatch/job.h"

namespace dispatch {

enum class Sent {
  yes,                // handed over and logged
  no,                 // nothing sent, nothing left
  left_in_staging,    // the import file refused them: the messages stay in the staging file
};

// The job. On a failure it stops there, with a line on the screen that says
// what was not sent and what is left where.
Sent split(const Job& job);

// The dispatch globals as at program start (for tests).
void reset();

}  // namespace dispatch
