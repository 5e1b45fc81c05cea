// The field editors of menu rows 5 and 6. Both insist until they get an
// answer they accept.
#pragma once

namespace console {

int Label();  // sets buf row 4 from the operator's text; 0
int Bytes();  // sets bytes and rewrites QVX.DAT (or ends through uscita); 0

}  // namespace console
