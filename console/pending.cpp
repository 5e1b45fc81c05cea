// Stand-ins for the rows whose owners have not landed yet: they beep and
// return as Esc would. The owning branches (browser, dispatch) replace them.
#include "console/browser.h"
#include "console/editors.h"
#include "console/pickers.h"
#include "dispatch/split.h"
#include "platform/system.h"

namespace {

int not_yet(int result) {
  platform::beep();
  return result;
}

}  // namespace

namespace console {

int Send() { return not_yet(-1); }
int Type() { return not_yet(-1); }
int TypeGENERE() { return not_yet(-1); }
int TypeCOMPUTER() { return not_yet(-1); }
int Label() { return not_yet(0); }
int Bytes() { return not_yet(0); }
int winFILES() { return not_yet(-1); }
int winINCLUDE() { return not_yet(-1); }

}  // namespace console

namespace dispatch {

void split() { not_yet(0); }

}  // namespace dispatch
