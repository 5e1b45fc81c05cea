// Stand-ins for the rows whose owners have not landed yet: they beep and
// return as Esc would. The owning branches (browser, dispatch) replace them.
#include "console/browser.h"
#include "console/editors.h"
#include "console/pickers.h"
#include "dispatch/split.h"
#include "platform/system.h"

namespace console {

int Send() { platform::beep(); return -1; }
int Type() { platform::beep(); return -1; }
int TypeGENERE() { platform::beep(); return -1; }
int TypeCOMPUTER() { platform::beep(); return -1; }
int Label() { platform::beep(); return 0; }
int Bytes() { platform::beep(); return 0; }
int winFILES() { platform::beep(); return -1; }
int winINCLUDE() { platform::beep(); return -1; }

}  // namespace console

namespace dispatch {

void split() { platform::beep(); }

}  // namespace dispatch
