// The line rebuilder that solves instead of searching: at every position it
// computes, from the linearity of the line CRC, the few characters that can
// satisfy the 15-bit second checksum, and checks only those. It finds the
// repair the one-by-one search finds: same positions from the top down, same
// code-table order, the blank last for header and stop lines.
#pragma once

namespace engine {

struct CodeTables {
  const unsigned char* code;    // 216 characters, digit order
  const unsigned char* decode;  // 256 digits, 255 = not a code character
};

// line: one line as read, its characters and "\n"; repaired in place.
// flag: 0 for a data line, nonzero for a header or stop line.
// Returns 1 when one changed, lost or doubled character was repaired, else 0
// with the line unchanged.
int rebuild_solve(char* line, int flag, const CodeTables& tables);

}  // namespace engine
