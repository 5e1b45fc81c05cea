/*
 * Runs each module's own reset in turn; the screen and interrupt state are private to their files.
 */
#include "platform/reset.h"

#include "platform/dosnames.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace platform {

void reset() {
  reset_screen();
  reset_keyboard();
  forget_interrupt();
  dosnames::forget_aliases();
}

}  // namespace platform
