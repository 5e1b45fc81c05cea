// Names the encoder gives its part files, and to which received names are
// reduced, must suit an 8.3 file system: this is what DOS refuses in one.
#pragma once

namespace engine {

// Cleans a name or extension part in place: lower case, 7-bit, no blanks,
// dots or other characters DOS refuses.
void build_DOS_name(char* name);

}  // namespace engine
