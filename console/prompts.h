// The menu rows that ask the operator directly: the callsign (row 3), the
// file to send (row 4) and the destination (row 9).
#pragma once

#include <string>
#include <string_view>

namespace console {

// Whether free_bytes leave room for sending a file of size bytes: twice
// its size and 20000 bytes more.
bool room_for(long size, long long free_bytes);

void callsign_prompt();     // until a valid answer; then QVX.DAT is written
void destination_prompt();  // two beeps and no change for a refused answer
void file_choice();         // the file browser, then size and free space

}  // namespace console
