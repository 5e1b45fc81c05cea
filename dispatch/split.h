// The dispatch job F2 starts: encodes the chosen file, assembles the mailbox
// messages, hands them to the import file of the output type and ends the
// program through uscita.
#pragma once

namespace dispatch {

// The job from the console state. On a failure it stops there, with a line
// on the screen that says what was not sent and what is left where.
void send_file();

// send_file, the 2-second wait and uscita.
[[noreturn]] void split();

// The dispatch globals as at program start (for tests).
void reset();

}  // namespace dispatch
