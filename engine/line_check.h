// Whether a received line is taken: the one rule the decoder, the corrector
// and the scan judge lines by. A line is taken as it stands only when it has
// its full length and every check it carries holds; anything else goes to
// the rebuilder, which takes a repair only when it is the one candidate that
// fits. A missing line costs a round trip; a wrong one costs the file.
#pragma once

#include "engine/rebuild.h"

namespace engine {

// Cuts what a link or a mail program adds to a line and no framed line
// has: trailing blanks and tabs, and a CR before the line end. The line
// then ends in "\n" (added when the text ended without one), as the
// rebuilder expects, and NUL fills the buffer through position 70.
// line's buffer holds kLineBuffer + 1 bytes.
void trim_received_line(char* line);

// A trimmed data line: 69 characters, its line checksum and its second
// checksum hold. number gets the line number it carries when they do.
bool data_line_holds(const char* line, int& number);

// A trimmed header or stop line: 69 characters, its check character and
// its second checksum hold.
bool frame_line_holds(const char* line);

// A trimmed header or stop line is taken as it stands when its checks hold
// and it fits, else as the one repair that does (repaired in place); false
// when it is not taken.
bool take_frame_line(char* line, int flag, const line_fits& fits);

// Where a repaired data line can stand: a line number of at most
// last_line (within its part), or exactly number (the one a label names).
line_fits numbered_up_to(int last_line);
line_fits numbered(int number);

}  // namespace engine
