// The hand-over of the staging file to the import file of the chosen output
// type (dispatch/output_types.h): appended to TSTHOST.IN, TSTHWIN.IN,
// MAIL.IN or QVX.OK, or made the new QVX.OK.
#pragma once

#include <string>

#include "dispatch/append.h"

namespace dispatch {

// The import file of output type hh (0 to 6); empty for any other value.
// fbb_import, when not empty, is the host path of a Linux mailbox's import
// file (dispatch/linux_mailbox.h), which takes MAIL.IN's place for "Import
// in FBB".
std::string import_file(int hh, const std::string& fbb_import = {});

// Hands the staging file (its host path) over. When it is not done the
// import file is as it was and the staging file still holds the messages. A new QVX.OK takes
// the place of the old name, so a link of that name is replaced, never
// written through; anything but a regular file or a link there stays. A
// Linux mailbox's import file is fed as deliver_to does.
Appended hand_over(int hh, const std::string& staging, const std::string& fbb_import = {});

}  // namespace dispatch
