#include "console/uscita.h"

#include "console/menu_state.h"
#include "dispatch/workfiles.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace console {

void uscita() {
  using namespace platform;
  dispatch::remove_work_dir();

  textattr(color::kLightGrey);
  window(1, 1, kScreenWidth, kScreenHeight);
  clrscr();
  gotoxy(curX, curY);
  puttext(1, 1, kScreenWidth, kScreenHeight, buffer);
  _setcursortype(kCursorNormal);
  platform::exit(1);
}

}  // namespace console
