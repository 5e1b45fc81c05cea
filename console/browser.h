// The file browsers of menu rows 4 and 10.
#pragma once

namespace console {

int winFILES();    // 0 with the chosen file's full path in fileSCELTO; -1 when cancelled
int winINCLUDE();  // as winFILES, and -1 for a file larger than 32000 bytes

}  // namespace console
