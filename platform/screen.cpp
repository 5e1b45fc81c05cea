#include "platform/screen.h"

#include <array>
#include <cstdarg>
#include <cstring>

#include "common/crlf.h"
#include "common/string_format.h"
#include "platform/backend.h"
#include "platform/system.h"

namespace platform {
namespace {

struct Model {
  std::array<Cell, kScreenWidth * kScreenHeight> cells{};
  Rect win{1, 1, kScreenWidth, kScreenHeight};
  int x = 1, y = 1;  // window-relative
  unsigned char attr = 0x07;
  int shape = kCursorNormal;
};

Model& model() {
  static Model m;
  return m;
}

// No bounds check: callers must pass screen coordinates that lie on the screen. Column 1 of row 2
// is index 80.
Cell& at(int x, int y) { return model().cells[(y - 1) * kScreenWidth + (x - 1)]; }

int win_width() { return model().win.right - model().win.left + 1; }
int win_height() { return model().win.bottom - model().win.top + 1; }

bool valid(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= kScreenWidth && bottom <= kScreenHeight && left <= right &&
         top <= bottom;
}

// Copies from the top down, so a row is read before it is overwritten. The freed row takes the
// current attribute, not that of the old text; in a one-row window the copy loop does nothing and
// the row is just blanked.
void scroll_up() {
  const Rect& w = model().win;
  for (int row = w.top; row < w.bottom; ++row)
    for (int col = w.left; col <= w.right; ++col) at(col, row) = at(col, row + 1);
  for (int col = w.left; col <= w.right; ++col) at(col, w.bottom) = Cell{' ', model().attr};
}

void line_down() {
  Model& m = model();
  if (m.y < win_height()) {
    ++m.y;
  } else {
    scroll_up();
  }
}

void put(unsigned char c) {
  Model& m = model();
  switch (c) {
    case '\r': m.x = 1; return;
    case '\n': line_down(); return;
    case '\a': beep(); return;
    case '\b':
      // Moves without erasing, and stops at column 1 rather than going back to the row above.
      if (m.x > 1) --m.x;
      return;
    default: break;
  }
  // In a window whose left edge is 11, cursor column 1 lands on screen column 11 + 1 - 1 = 11.
  at(m.win.left + m.x - 1, m.win.top + m.y - 1) = Cell{c, m.attr};
  // The cursor wraps as soon as the last column is written, so writing the
  // window's last cell scrolls it at once.
  if (++m.x > win_width()) {
    m.x = 1;
    line_down();
  }
}

}  // namespace

void window(int left, int top, int right, int bottom) {
  if (!valid(left, top, right, bottom)) return;
  model().win = Rect{left, top, right, bottom};
  // The old position could lie outside the new window, so the cursor goes home.
  model().x = model().y = 1;
}

void gotoxy(int x, int y) {
  if (x < 1 || y < 1 || x > win_width() || y > win_height()) return;
  model().x = x;
  model().y = y;
}

int wherex() { return model().x; }
int wherey() { return model().y; }

void textcolor(int color) {
  model().attr = static_cast<unsigned char>((model().attr & 0xF0) | (color & 0x0F));
}

void textbackground(int color) {
  // The mask 0x8F keeps the foreground and bit 7: attribute 0x07 with colour 1 becomes 0x17.
  model().attr = static_cast<unsigned char>((model().attr & 0x8F) | ((color & 0x07) << 4));
}

void textattr(int attr) { model().attr = static_cast<unsigned char>(attr); }

void clrscr() {
  const Rect& w = model().win;
  for (int row = w.top; row <= w.bottom; ++row)
    for (int col = w.left; col <= w.right; ++col) at(col, row) = Cell{' ', model().attr};
  model().x = model().y = 1;
}

void cputs(std::string_view text) {
  for (const char c : text) put(static_cast<unsigned char>(c));
  backend().present(false);
}

void putch(char c) { cputs(std::string_view(&c, 1)); }

void cprintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = common::vformat(fmt, args);
  va_end(args);
  cputs(text);
}

void write_stdout(std::string_view text) {
  common::put_crlf(text, [](char c) { put(static_cast<unsigned char>(c)); });
  backend().present(false);
}

int gettext(int left, int top, int right, int bottom, void* dest) {
  // Checked before dest is touched; dest must hold width * height * 2 bytes, filled row by row.
  if (!valid(left, top, right, bottom)) return 0;
  auto* out = static_cast<unsigned char*>(dest);
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) {
      *out++ = at(col, row).ch;
      *out++ = at(col, row).attr;
    }
  return 1;
}

int puttext(int left, int top, int right, int bottom, const void* source) {
  if (!valid(left, top, right, bottom)) return 0;
  const auto* in = static_cast<const unsigned char*>(source);
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) {
      at(col, row) = Cell{in[0], in[1]};
      in += 2;
    }
  backend().present(false);
  return 1;
}

void _setcursortype(int shape) { model().shape = shape; }

const Cell& cell(int x, int y) { return at(x, y); }

std::string row_text(int y) {
  std::string out;
  for (int x = 1; x <= kScreenWidth; ++x) out += static_cast<char>(at(x, y).ch);
  return out;
}

Rect active_window() { return model().win; }
int cursor_screen_x() { return model().win.left + model().x - 1; }
int cursor_screen_y() { return model().win.top + model().y - 1; }
int cursor_shape() { return model().shape; }
int text_attribute() { return model().attr; }

void reset_screen() { model() = Model{}; }

}  // namespace platform
