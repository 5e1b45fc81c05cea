// The menu rows that ask the operator directly: the callsign (row 3), the
// file to send (row 4) and the destination (row 9).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

// 3 to 6 characters with a digit in the second or third place.
bool callsign_valid(std::string_view answer);

// What a destination answer makes of the destination: nullopt when it is
// refused. privat is set for the kind SP, whatever the outcome.
std::optional<std::string> destination_from(std::string_view answer, bool& privat);

void callsign_prompt();     // until a valid answer; then QVX.DAT is written
void destination_prompt();  // two beeps and no change for a refused answer
void file_choice();         // the file browser, then size and free space

// The first blank-delimited word of text.
std::string first_word(std::string_view text);

}  // namespace console
