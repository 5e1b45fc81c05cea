// Stand-in for the F2 job until its owner lands: it beeps and returns.
#include "dispatch/split.h"
#include "platform/system.h"

namespace dispatch {

void split() { platform::beep(); }

}  // namespace dispatch
