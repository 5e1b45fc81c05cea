// The dispatch job F2 starts: encodes the chosen file, assembles the mailbox
// messages, hands them to the import file of the output type and ends the
// program through uscita.
#pragma once

namespace dispatch {

void split();

}  // namespace dispatch
