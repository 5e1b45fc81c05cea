// The hand-over of the staging file to the import file of the chosen output
// type (console::hh): appended to TSTHOST.IN, TSTHWIN.IN, MAIL.IN or QVX.OK,
// or made the new QVX.OK.
#pragma once

#include <string>

namespace dispatch {

// The import file of output type hh (0 to 6); empty for any other value.
std::string import_file(int hh);

// Hands the staging file over. False when it could not be done; the import
// file is then as it was and the staging file still holds the messages.
bool hand_over(int hh);

}  // namespace dispatch
