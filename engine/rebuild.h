// The line rebuilder: repairs a received line that one character changed,
// lost or doubled, by trying every single-character repair against both of
// the line's independent checks. A repair is taken only when it is the one
// line that passes: where two different lines pass, the line cannot be
// decided and stays as it came.
#pragma once

#include <functional>

namespace engine {

// What kind of line rebuild() is given. Header and stop lines hold blanks,
// so for them the blank is a candidate too (in place of the last code
// character, which they never need).
constexpr int kRebuildData = 0;
constexpr int kRebuildHeader = 1;
constexpr int kRebuildStop = 2;

enum class repair_result {
  none,     // no candidate passes
  one,      // exactly one line passes: the line is repaired
  several,  // two or more different lines pass: it cannot be decided
};

// Whether a candidate that passes the line's checks can stand where the
// line was found (a line number within the part, a header of the set).
using line_fits = std::function<bool(const char* candidate)>;

// line: as the line reader returns it, a framed line is 69 characters and
// "\n". Its length chooses the repair: 69 = one character lost (insertion),
// 70 = one changed (substitution), 71 = one doubled (deletion); any other
// length is not searched. Every candidate is tried: positions 66 down to 0
// (67 down to 0 for a deletion), and at each the characters of the code
// table; and, for a fault in the second checksum's own characters, the
// line with that checksum summed again. A candidate passes when it matches
// the second checksum (positions 67-68, over 66..0), the line's own check
// (the line checksum of a data line, the check character of a header or
// stop line) and fits, when given.
// On repair_result::one the line is rewritten in place; otherwise it stays
// as it came. The buffer must hold at least 71 bytes (a repaired line and
// NUL).
repair_result rebuild_line(char* line, int flag, const line_fits& fits = {});

// rebuild_line without a place: 1 when the line was repaired, else 0.
int rebuild(char* line, int flag);

// The same decision, found by trying the candidates one by one rather than
// solving for them: the definition the solver is tested against.
int rebuild_search(char* line, int flag);

}  // namespace engine
