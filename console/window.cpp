/*
 * Draws framed text boxes with the platform layer's window calls and reads one line inside such a
 * box. A box is painted from back to front: shadow, cleared background, frame, then title. The
 * active window is state shared with the caller, who prints straight into the interior left
 * selected at the end. The prompt relies on that and leaves its answer in the shared buffer
 * stringa.
 */
#include "console/window.h"

#include <algorithm>
#include <cstring>

#include "console/menu_state.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace console {
namespace {

using namespace platform;

void put_at(int x, int y, char c) {
  gotoxy(x, y);
  putch(c);
}

void draw_shadow(int initX, int initY, int stopX, int stopY) {
  // Kept on the screen: an ignored window() would clear the old window.
  window(std::max(initX - 1, 1), std::min(initY + 1, kScreenHeight), std::max(stopX - 1, 1),
         std::min(stopY + 1, kScreenHeight));
  // Attribute 0 is black on black, so clearing paints the shadow.
  textattr(0);
  clrscr();
}

}  // namespace

int win(const char* percorso, int initX, int initY, int stopX, int stopY, int colore, int sfondo,
        int colTEXT) {
  // Both corners belong to the box, so columns 3 to 79 give a width of 77.
  const int w = stopX - initX + 1;
  const int h = stopY - initY + 1;
  draw_shadow(initX, initY, stopX, stopY);

  window(initX, initY, stopX, stopY);
  textcolor(colore);
  textbackground(sfondo);
  clrscr();
  put_at(1, 1, cp437::kDoubleTopLeft);
  put_at(w, 1, cp437::kDoubleTopRight);
  // One row more, so that the cursor wrapping after the last cell does not
  // scroll the box.
  window(initX, initY, stopX, stopY + 1);
  put_at(1, h, cp437::kDoubleBottomLeft);
  put_at(w, h, cp437::kDoubleBottomRight);
  window(initX, initY, stopX, stopY);
  for (int col = 2; col < w; ++col) {
    put_at(col, 1, cp437::kDoubleHorizontal);
    put_at(col, h, cp437::kDoubleHorizontal);
  }
  for (int row = 2; row < h; ++row) {
    put_at(1, row, cp437::kDoubleVertical);
    put_at(w, row, cp437::kDoubleVertical);
  }
  // The title overwrites part of the top edge, so it has to follow the loop that draws it.
  gotoxy(2, 1);
  cputs(percorso);

  window(initX + 1, initY + 1, stopX - 1, stopY - 1);
  textcolor(colTEXT);
  return 0;
}

int input(const char* titolo, const char* old, const char* testoOLD, const char* testoNEW, int initX,
          int initY, int stopX, int stopY, int colore, int sfondo, int colTEXT) {
  stringa[0] = '\0';
  win(titolo, initX, initY, stopX, stopY, colore, sfondo, colTEXT);
  _setcursortype(kCursorNormal);
  cprintf("%s %s\r\n %s", testoOLD, old, testoNEW);
  // One byte of stringa is kept back for the null that memcpy copies along.
  const std::string answer = cp437::upper(platform::gets(sizeof stringa - 1));
  std::memcpy(stringa, answer.c_str(), answer.size() + 1);
  _setcursortype(kCursorHidden);
  return 0;
}

}  // namespace console
