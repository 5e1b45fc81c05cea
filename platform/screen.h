// The 80x25 text screen as conio showed it: cells of (character, attribute),
// an active window, a cursor and the colours of later output. Coordinates
// are 1-based (column, row); window-relative unless a call says "screen".
#pragma once

#include <string>
#include <string_view>

#include "common/colors.h"

namespace platform {

constexpr int kScreenWidth = 80;
constexpr int kScreenHeight = 25;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight * 2;  // gettext of it all

namespace color = common::color;

constexpr int kCursorHidden = 0;
constexpr int kCursorNormal = 2;

constexpr char kBell = '\a';

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;
};

struct Rect {
  int left, top, right, bottom;  // screen coordinates, inclusive
};

// Screen coordinates; an invalid rectangle leaves the window as it was.
void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);  // outside the window: ignored
int wherex();
int wherey();
void textcolor(int color);       // 0-15
void textbackground(int color);  // 0-7
void textattr(int attr);         // background * 16 + foreground
void clrscr();                   // blanks in the current colours, cursor home

// Writes at the cursor: "\r" to column 1, "\n" one row down in the same
// column, "\a" beeps, "\b" one column back; text wraps at the right edge and
// the window scrolls up below its last row.
void cputs(std::string_view text);
void putch(char c);
void cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Standard output as DOS showed it on this screen: at the cursor, with "\n"
// as CR LF. The engine's messages come this way.
void write_stdout(std::string_view text);

// Save and restore a rectangle (screen coordinates), two bytes a cell.
// 0 when the rectangle does not lie on the screen, else 1.
int gettext(int left, int top, int right, int bottom, void* dest);
int puttext(int left, int top, int right, int bottom, const void* source);

void _setcursortype(int shape);

// For backends and tests.
const Cell& cell(int x, int y);  // screen coordinates
std::string row_text(int y);     // the 80 characters of screen row y
Rect active_window();
int cursor_screen_x();
int cursor_screen_y();
int cursor_shape();
int text_attribute();
void reset_screen();  // blank light grey on black, full window, normal cursor

}  // namespace platform
