// The line rebuilder: repairs a received line that one character changed,
// lost or doubled, by trying every single-character repair until one
// satisfies both of the line's independent checks.
#pragma once

namespace engine {

// What kind of line rebuild() is given. Header and stop lines hold blanks,
// so for them the blank is a candidate too (in place of the last code
// character, which they never need).
constexpr int kRebuildData = 0;
constexpr int kRebuildHeader = 1;
constexpr int kRebuildStop = 2;

// line: as the line reader returns it, a framed line is 69 characters and
// "\n". Its length chooses the repair: 69 = one character lost (insertion),
// 70 = one changed (substitution), 71 = one doubled (deletion); any other
// length is not searched. A candidate must match the second checksum
// (positions 67-68, over 66..0) and then the line's own check: the line
// checksum for a data line, the check character for a header or stop line.
//
// The first candidate that passes wins: positions from the highest down
// (66, or 67 for a deletion), and at each position the candidates in
// code-table order. rebuild() solves for the candidates that can match the
// second checksum instead of trying them; rebuild_search() tries them one by
// one, and is kept as the definition the solver is tested against.
// Returns 1 and rewrites line in place when repaired, 0 (line unchanged)
// otherwise. The buffer must hold at least 71 bytes (a repaired line and NUL).
int rebuild(char* line, int flag);
int rebuild_search(char* line, int flag);

}  // namespace engine
