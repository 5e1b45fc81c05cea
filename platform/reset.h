// The host layer's state back to program start: the screen model, the
// keyboard, Ctrl-C (pending request and handler) and the DOS aliases given.
// The backend in place stays; headless::start installs a fresh one and
// calls this.
#pragma once

namespace platform {

void reset();

}  // namespace platform
